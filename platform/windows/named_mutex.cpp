// Named mutexes as lock files in the runtime folder.
#include "platform/windows/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/posix/file_descriptor.h"
#include "platform/text/utf.h"
#include "platform/windows/remote.h"

namespace win {

namespace {

// The handle behind CreateMutex: the lock file, locked when this handle made the mutex.
struct NamedMutex {
  int fd = -1;
  bool shared = false;  // taken by waits and given back by ReleaseMutex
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

// The open lock file of `name` in the runtime folder; -1 (and the last error) on failure.
int OpenLockFile(LPCWSTR name) {
  if (name == nullptr || *name == 0 || std::char_traits<char16_t>::length(name) > 200) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto folder = remote::RuntimeFolder();
  if (!folder) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  std::string path = *folder + FileNameFor(name);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) SetLastError(ERROR_ACCESS_DENIED);
  return fd;
}

bool TryLock(int fd) {
  return posix::RetryOnInterrupt([fd] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0;
}

}  // namespace

HANDLE CreateMutex(const void*, bool, LPCWSTR name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return nullptr;
  SetLastError(TryLock(fd) ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return new NamedMutex{fd};
}

HANDLE CreateSharedMutex(LPCWSTR name) {
  const int fd = OpenLockFile(name);
  if (fd < 0) return nullptr;
  SetLastError(ERROR_SUCCESS);
  return new NamedMutex{fd, true};
}

DWORD WaitForMutex(HANDLE handle, DWORD timeoutMs) {
  auto* mutex = static_cast<NamedMutex*>(handle);
  if (!mutex || !mutex->shared) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // flock has no timed wait: poll, a few milliseconds apart.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!TryLock(mutex->fd)) {
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WAIT_OBJECT_0;
}

bool ReleaseMutex(HANDLE handle) {
  auto* mutex = static_cast<NamedMutex*>(handle);
  if (!mutex) return false;
  if (mutex->shared) return ::flock(mutex->fd, LOCK_UN) == 0;
  return true;
}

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
