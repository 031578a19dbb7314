// File descriptors: an owner that closes its descriptor, and reads, writes
// and sends that carry the whole buffer across short transfers and calls
// interrupted by a signal (EINTR).
//
// The transfer functions allocate nothing and take no lock, so a crash
// handler may call them. On failure they leave errno as the failed call set
// it. FileDescriptor is an ordinary value: one thread at a time.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace posix {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes the descriptor now; false when close failed. Nothing for none.
  bool Close();

 private:
  int fd_ = -1;
};

// Calls `call` again for as long as it fails with EINTR; returns its result.
template <class Call>
auto RetryOnInterrupt(Call&& call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// Reads until `size` bytes have come or the end of the file; the number of
// bytes read, or -1 on error.
ssize_t ReadFull(int fd, void* data, std::size_t size);
// Exactly `size` bytes; false on error or an early end of the file.
bool ReadAll(int fd, void* data, std::size_t size);
// Every byte; false on error.
bool WriteAll(int fd, const void* data, std::size_t size);

// Every byte to a socket, never raising SIGPIPE when the peer has gone. On a
// non-blocking socket it waits for room until `deadline`.
bool SendAll(int socket, const void* data, std::size_t size,
             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// Waits until `fd` is ready for `events` (poll flags; see PollUntil); false
// when `deadline` passes first or poll fails.
bool WaitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace posix
