/*
 * Holds a Linux pidfd so that waiting, checking and killing act on one process whatever becomes of
 * its id. Open makes the handle, a move leaves -1 behind in its source, and the destructor closes
 * what is still held. HasEnded polls without waiting, and both Open and Terminate lean on its
 * answer.
 */
#include "platform/process/process_handle.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "platform/events/wait.h"
#include "platform/posix/poll.h"

namespace process {

std::optional<ProcessHandle> ProcessHandle::Open(pid_t processId) {
  if (processId <= 0) return std::nullopt;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, processId, 0));
  if (pidfd < 0) return std::nullopt;
  // Wrapped before the check, so that returning early closes the descriptor.
  ProcessHandle handle(pidfd, processId);
  // Signal 0 only checks that we may signal it, i.e. that it is ours.
  if (::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0) != 0 && !handle.HasEnded()) return std::nullopt;
  return handle;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pidfd_(std::exchange(other.pidfd_, -1)), processId_(other.processId_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = std::exchange(other.pidfd_, -1);
    processId_ = other.processId_;
  }
  return *this;
}

ProcessHandle::~ProcessHandle() {
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ProcessHandle::HasEnded() const {
  // A pidfd becomes readable once its process has ended, even before it is reaped.
  pollfd descriptor{pidfd_, POLLIN, 0};
  return posix::PollUntil({&descriptor, 1}, posix::PollClock::now()) == 1;
}

bool ProcessHandle::WaitForExit(std::chrono::milliseconds timeout) { return events::WaitForAny({this}, timeout) == 0; }

bool ProcessHandle::Terminate() const {
  return !HasEnded() && ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0) == 0;
}

}  // namespace process
