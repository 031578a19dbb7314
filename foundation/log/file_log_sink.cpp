#include "foundation/log/file_log_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "foundation/string/formatter.h"
#include "platform/device/device_path.h"
#include "platform/registry/database.h"

namespace Lumvik::Log {

namespace {

// The path below the device root of a device path; none when it leaves the
// root or names the root itself.
std::optional<std::filesystem::path> BelowRoot(std::u16string_view devicePath) {
  auto path = device::MapPath(devicePath);
  if (!path) return std::nullopt;
  std::filesystem::path relative = path->lexically_relative(device::Root());
  if (relative.empty() || relative == "." || *relative.begin() == "..") return std::nullopt;
  return relative;
}

// Opens `relative` under the root for writing, creating it for its user only,
// without following a symbolic link anywhere below the root.
posix::FileDescriptor OpenWithoutLinks(const std::filesystem::path& relative) {
  posix::FileDescriptor folder(::open(device::Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto name = std::prev(relative.end());
  for (auto part = relative.begin(); folder.Valid() && part != name; ++part)
    folder =
        posix::FileDescriptor(::openat(folder.Get(), part->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.Valid()) return {};
  // Non-blocking, so that a pipe cannot hold the open up; it is refused below.
  return posix::FileDescriptor(
      ::openat(folder.Get(), name->c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
}

// Whether `path` names one of the registry's files, checked before anything is created.
bool NamesRegistryFile(const std::filesystem::path& path) {
  const auto files = winreg::DatabaseFiles();
  return std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
    return file.lexically_normal() == path.lexically_normal();
  });
}

// Whether the open file is one of the registry's, by whatever name it was reached.
bool IsRegistryFile(int fd) {
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return true;
  const auto files = winreg::DatabaseFiles();
  return std::any_of(files.begin(), files.end(), [&](const std::filesystem::path& file) {
    struct stat registry {};
    return ::stat(file.c_str(), &registry) == 0 && registry.st_dev == opened.st_dev && registry.st_ino == opened.st_ino;
  });
}

bool IsRegularFile(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

FileLogSink::FileLogSink(BString devicePath) {
  const auto relative = BelowRoot(devicePath.view());
  if (!relative || NamesRegistryFile(device::Root() / *relative)) return;
  posix::FileDescriptor file = OpenWithoutLinks(*relative);
  if (!file.Valid() || !IsRegularFile(file.Get()) || IsRegistryFile(file.Get())) return;
  if (::ftruncate(file.Get(), 0) != 0) return;
  m_File = std::move(file);
}

void FileLogSink::Write(std::uint64_t, std::int32_t, BString loggerName, BString message) {
  if (!m_File.Valid()) return;
  std::u16string line = formatting::Format(u"%s - %s\r\n", loggerName, message);
  posix::WriteAll(m_File.Get(), line.data(), line.size() * sizeof(char16_t));  // UTF-16LE on this platform
}

}  // namespace Lumvik::Log
