/*
 * Carries whole buffers through read, write and send, and gives a descriptor a single owner. The
 * transfer functions share the TransferAll loop, which resumes after a short transfer; SendAll
 * adds a wait for room through WaitUntilReady, which relies on PollUntil.
 */
#include "platform/posix/file_descriptor.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/poll.h"

namespace posix {

namespace {

// Moves whole buffers through `transfer(bytes, count)`, a read-, write- or
// send-like call; stops at an end of file (0) and reports what was moved.
template <class Byte, class Transfer>
ssize_t TransferAll(Byte* bytes, std::size_t size, Transfer&& transfer) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = RetryOnInterrupt([&] { return transfer(bytes + done, size - done); });
    // An error gives -1 even if earlier rounds moved some bytes, so the caller cannot learn how
    // many went through.
    if (moved < 0) return -1;
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  // Release clears fd_ before the close, so a failed close is not repeated on a number the system
  // may already have given to another file.
  return ::close(Release()) == 0;
}

ssize_t ReadFull(int fd, void* data, std::size_t size) {
  return TransferAll(static_cast<char*>(data), size,
                     [fd](char* at, std::size_t count) { return ::read(fd, at, count); });
}

bool ReadAll(int fd, void* data, std::size_t size) { return ReadFull(fd, data, size) == static_cast<ssize_t>(size); }

bool WriteAll(int fd, const void* data, std::size_t size) {
  const ssize_t written = TransferAll(static_cast<const char*>(data), size,
                                      [fd](const char* at, std::size_t count) { return ::write(fd, at, count); });
  return written == static_cast<ssize_t>(size);
}

bool SendAll(int socket, const void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  auto send = [&](const char* at, std::size_t count) -> ssize_t {
    for (;;) {
      const ssize_t sent = ::send(socket, at, count, MSG_NOSIGNAL);
      const bool wouldBlock = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
      // Only a full buffer leads to a wait, and `deadline` limits just that. Other errors return
      // at once, and EINTR makes RetryOnInterrupt call this lambda again.
      if (!wouldBlock || !WaitUntilReady(socket, POLLOUT, deadline)) return sent;
    }
  };
  return TransferAll(static_cast<const char*>(data), size, send) == static_cast<ssize_t>(size);
}

bool WaitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  return PollUntil({&entry, 1}, deadline) > 0;
}

}  // namespace posix
