/*
 * Maps device paths to files and works on them with POSIX calls. A path that gives no file has a
 * different answer by method: FindFile returns true, FileSize -1 and the others false. Move tries
 * a plain rename first and copies only when the two paths lie on different file systems.
 */
#include "services/io/file_operation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/device/device_path.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::IO {

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> FileOf(std::u16string_view devicePath) {
  if (devicePath.empty()) return std::nullopt;
  return device::MapPath(devicePath);
}

// Copies `source` beside `destination` and renames the copy over it: the
// move across file systems, still replacing the destination in one step.
bool CopyOver(const fs::path& source, const fs::path& destination) {
  // The copy sits in the destination's own folder, as "a.txt.moving" for "a.txt", so that the
  // rename stays within one file system and replaces the old file in one step.
  const fs::path temporary = destination.parent_path() / (destination.filename().string() + ".moving");
  std::error_code error;
  if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error) ||
      ::rename(temporary.c_str(), destination.c_str()) != 0) {
    // Clears away a partial or unrenamed copy; the source has not been touched yet.
    fs::remove(temporary, error);
    return false;
  }
  fs::remove(source, error);
  return true;
}

}  // namespace

bool FileOperation::FindFile(std::u16string_view path) const {
  const auto file = FileOf(path);
  if (!file) return true;  // not a missing file, so found by the rule above
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
  const posix::FileDescriptor opened(::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (opened.Valid() || errno != ENOENT) return true;
  // ENOENT stands for both: only a missing file in an existing folder is "not found".
  std::error_code error;
  return !fs::is_directory(file->parent_path(), error);
}

bool FileOperation::DelDir(std::u16string_view path) const {
  const auto folder = FileOf(path);
  return folder && ::rmdir(folder->c_str()) == 0;
}

bool FileOperation::DelFile(std::u16string_view path) const {
  const auto file = FileOf(path);
  if (!file) return false;
  struct stat status {};
  // Adding the owner-write bit turns mode 0444 into 0644; the mask 07777 keeps the permission bits
  // and drops the file type.
  if (::lstat(file->c_str(), &status) != 0 || (status.st_mode & S_IWUSR) == 0) {
    ::chmod(file->c_str(), (status.st_mode & 07777) | S_IWUSR);
  }
  return ::unlink(file->c_str()) == 0;
}

bool FileOperation::Move(std::u16string_view source, std::u16string_view destination) const {
  const auto from = FileOf(source);
  const auto to = FileOf(destination);
  struct stat status {};
  // lstat looks at a symbolic link itself, so a link is not taken for a regular file below.
  if (!from || !to || ::lstat(from->c_str(), &status) != 0) return false;
  if (::rename(from->c_str(), to->c_str()) == 0) return true;
  // EXDEV means the paths are on different file systems. Only a regular file is copied then; a
  // folder or link makes the move fail.
  return errno == EXDEV && S_ISREG(status.st_mode) && CopyOver(*from, *to);
}

std::int64_t FileOperation::FileSize(std::u16string_view path) const {
  const auto file = FileOf(path);
  // An unmapped path yields -1 here and so takes the same branch as a failed open.
  const posix::FileDescriptor opened(file ? ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1);
  struct stat status {};
  if (!opened.Valid()) {
    std::printf("file handle is invalid NULL \r\n");
    std::fflush(stdout);
    return -1;
  }
  if (::fstat(opened.Get(), &status) != 0) {
    std::printf("Error when getting file size: %d\r\n", errno);
    std::fflush(stdout);
    return -1;
  }
  std::printf("File Size: %lld\r\n", static_cast<long long>(status.st_size));
  std::fflush(stdout);
  return status.st_size;
}

}  // namespace Lumvik::IO
