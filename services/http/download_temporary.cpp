/*
 * Makes and sweeps temporary files, with an flock telling one in use from a leftover. The maker
 * creates a file and then locks it, the sweep opens one and then locks it, so either can act in
 * the other's gap. Both therefore check, once they hold the lock, that the name still leads to the
 * locked file.
 */
#include "services/http/download_temporary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace Lumvik::Services::HTTP {

namespace {

constexpr std::string_view kMarker = ".download-";
constexpr std::size_t kUniqueChars = 6;  // mkostemp's XXXXXX
constexpr int kMakeAttempts = 3;

bool Lock(int fd) {
  // LOCK_NB makes a file held elsewhere fail at once instead of blocking until its download ends.
  return posix::RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in `folder` (a descriptor) still names the file open as `fd`.
bool StillNamed(int folder, const char* name, int fd) {
  struct stat named {};
  struct stat open {};
  // Device and inode together identify a file. A symbolic link put in place of the name is
  // compared as the link itself and so does not match.
  return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

std::vector<std::string> TemporaryNames(int folder) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and the
  // caller's stays usable for the removals.
  const int listed = ::dup(folder);
  if (listed < 0) return names;
  DIR* directory = ::fdopendir(listed);
  if (!directory) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(directory))
    if (IsDownloadTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(directory);
  return names;
}

// Removes `name` when it is a regular file that nothing else holds.
void RemoveIfUnheld(int folder, const std::string& name) {
  // O_NONBLOCK keeps a FIFO of a matching name from blocking the open; the fstat below then
  // rejects it as not regular.
  const posix::FileDescriptor file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!file.Valid() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if (Lock(file.Get()) && StillNamed(folder, name.c_str(), file.Get())) ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace

bool IsDownloadTemporaryName(std::string_view name) {
  const std::size_t suffix = kMarker.size() + kUniqueChars;
  // The marker's 10 characters and the 6 unique ones make 16; the leading dot and at least one
  // character of the target's name bring the minimum to 18, as in ".a.download-Ab12Cd".
  if (name.size() < 2 + suffix || name.front() != '.') return false;
  const std::string_view unique = name.substr(name.size() - kUniqueChars);
  return name.substr(name.size() - suffix, kMarker.size()) == kMarker &&
         std::all_of(unique.begin(), unique.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::optional<HeldTemporary> MakeHeldTemporary(const std::filesystem::path& target) {
  const std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + std::string(kMarker) + "XXXXXX")).string();
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    // mkostemp overwrites the X characters in place, so every attempt needs a fresh copy of the
    // pattern.
    std::string name = pattern;
    posix::FileDescriptor file(::mkostemp(name.data(), O_CLOEXEC));
    // A failed creation ends the loop at once; only a file lost between creation and lock is worth
    // another attempt.
    if (!file.Valid()) return std::nullopt;
    // A sweep that opened the new file before this lock removes it: make another.
    if (Lock(file.Get()) && StillNamed(AT_FDCWD, name.c_str(), file.Get()))
      return HeldTemporary{std::move(file), std::move(name)};
  }
  return std::nullopt;
}

void SweepUnheldTemporaries(const std::filesystem::path& folder) {
  const posix::FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.Valid()) return;
  for (const std::string& name : TemporaryNames(directory.Get())) RemoveIfUnheld(directory.Get(), name);
}

}  // namespace Lumvik::Services::HTTP
