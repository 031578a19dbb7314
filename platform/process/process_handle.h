// A handle on a running program (OpenProcess and the handle CreateProcess
// gives): wait for it to end, alone or together with events, and terminate it.
//
// It holds a pidfd, so it keeps naming the same process even after its id is
// reused. Waiting does not reap a child: its launcher does (process.h).
// Movable, not copyable; thread-safe for waiting and terminating.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

#include "platform/events/waitable.h"

namespace process {

class ProcessHandle final : public events::Waitable {
 public:
  // Null when there is no such process (or it belongs to another user).
  static std::optional<ProcessHandle> Open(pid_t processId);

  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ~ProcessHandle() override;

  pid_t Id() const { return processId_; }
  bool HasEnded() const;
  // True when the process ended within `timeout`.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Kills the process (SIGKILL); false when it had already ended.
  bool Terminate() const;

  int PollDescriptor() const override { return pidfd_; }

 private:
  ProcessHandle(int pidfd, pid_t processId) : pidfd_(pidfd), processId_(processId) {}

  int pidfd_;
  pid_t processId_;
};

}  // namespace process
