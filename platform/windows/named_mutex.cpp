// Named mutexes as lock files in the runtime folder.
#include "platform/windows/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/posix/file_descriptor.h"
#include "platform/text/utf.h"
#include "platform/windows/remote.h"

namespace win {

namespace {

// The handle behind CreateMutex: the lock file, locked when this handle made the mutex.
struct NamedMutex {
  int fd = -1;
};

// The name as hexadecimal UTF-8, so any name is a safe file name.
std::string FileNameFor(LPCWSTR name) {
  std::string utf8 = text::Utf16ToUtf8(name);
  std::string leaf = "/mutex-";
  char hex[3];
  for (unsigned char c : utf8) {
    std::snprintf(hex, sizeof(hex), "%02x", c);
    leaf += hex;
  }
  return leaf + ".lock";
}

}  // namespace

HANDLE CreateMutex(const void*, bool, LPCWSTR name) {
  if (name == nullptr || *name == 0 || std::char_traits<char16_t>::length(name) > 200) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto folder = remote::RuntimeFolder();
  if (!folder) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string path = *folder + FileNameFor(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const int rc = posix::RetryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); });
  SetLastError(rc == 0 ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return new NamedMutex{fd};
}

bool ReleaseMutex(HANDLE mutex) { return mutex != nullptr; }

bool CloseHandle(HANDLE handle) {
  auto* mutex = static_cast<NamedMutex*>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  ::close(mutex->fd);
  delete mutex;
  return true;
}

}  // namespace win
