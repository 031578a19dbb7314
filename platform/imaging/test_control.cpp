/*
 * Answers the protected-file calls from a set of marked paths and real descriptors, so a test can
 * steer a caller and inspect what it did. Open turns a marked path into a POSIX descriptor and
 * keeps it in open_; GetSize, Read, CommitRights and Close refuse a handle that is not in that
 * set. VerifyRights, Open, CommitRights and Close log themselves before they settle their result,
 * so refused calls show up in the log as well.
 */
#include "platform/imaging/test_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace imaging::drm::testing {

FakeProtectedFiles::~FakeProtectedFiles() {
  // Descriptors the caller never closed are released here, so a leak in one test does not carry
  // over into the next.
  for (FileHandle file : open_) ::close(static_cast<int>(file));
  Install(nullptr);
}

HRESULT FakeProtectedFiles::IsProtected(const std::filesystem::path& path, bool* isProtected) {
  if (!isProtected) return E_POINTER;
  *isProtected = protected_.count(path) > 0;
  return S_OK;
}

HRESULT FakeProtectedFiles::VerifyRights(const std::filesystem::path&, std::uint32_t ownerWindow, std::uint32_t rights,
                                         std::uint32_t flags) {
  calls_.push_back("verify owner=" + std::to_string(ownerWindow) + " rights=" + std::to_string(rights) +
                   " flags=" + std::to_string(flags));
  return verifyResult_;
}

FileHandle FakeProtectedFiles::Open(const std::filesystem::path& path, std::uint32_t access, std::uint32_t share,
                                    std::uint32_t creation, std::uint32_t attributes) {
  calls_.push_back("open");
  // Paths compare as spelled: one marked as "a/b" is not found as "a/./b".
  if (access != kGenericRead || share != kFileShareRead || creation != kOpenExisting ||
      attributes != kFileAttributeNormal || !protected_.count(path)) {
    return kInvalidFile;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kInvalidFile;
  open_.insert(fd);
  return fd;
}

bool FakeProtectedFiles::GetSize(FileHandle file, std::uint64_t* size) {
  struct stat status {};
  if (!open_.count(file) || ::fstat(static_cast<int>(file), &status) != 0) return false;
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

bool FakeProtectedFiles::Read(FileHandle file, void* buffer, std::size_t size, std::size_t* read) {
  if (!open_.count(file)) return false;
  // The exchange uses up the request even when size is 0. A read of 16 bytes asks the system for
  // 15.
  if (std::exchange(shortenNextRead_, false) && size > 0) --size;
  const ssize_t got = ::read(static_cast<int>(file), buffer, size);
  if (got < 0) return false;
  *read = static_cast<std::size_t>(got);
  return true;
}

HRESULT FakeProtectedFiles::CommitRights(FileHandle file, std::uint32_t rights, std::uint32_t flags) {
  calls_.push_back("commit rights=" + std::to_string(rights) + " flags=" + std::to_string(flags));
  return open_.count(file) ? S_OK : E_INVALIDARG;
}

bool FakeProtectedFiles::Close(FileHandle file) {
  calls_.push_back("close");
  // Forgetting the handle first keeps the destructor from closing the same number again after the
  // system has reused it.
  if (!open_.erase(file)) return false;
  return ::close(static_cast<int>(file)) == 0;
}

}  // namespace imaging::drm::testing
