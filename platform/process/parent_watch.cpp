#include "platform/process/parent_watch.h"

#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/process/process_handle.h"

namespace process {

namespace {

constexpr std::chrono::hours kWaitSlice{24};
constexpr std::chrono::seconds kAdoptionPoll{1};

// Without a handle on the parent (it belongs to another user), adoption by
// another process shows that it has ended.
void PollForAdoption(pid_t parent) {
  while (::getppid() == parent) std::this_thread::sleep_for(kAdoptionPoll);
}

}  // namespace

void EndWithParent(int signal) {
  const pid_t parent = ::getppid();
  std::optional<ProcessHandle> handle = ProcessHandle::Open(parent);
  std::thread([handle = std::move(handle), parent, signal]() mutable {
    if (handle) {
      // The parent may have ended before its handle was opened.
      while (::getppid() == parent && !handle->WaitForExit(kWaitSlice)) {
      }
    } else {
      PollForAdoption(parent);
    }
    ::kill(::getpid(), signal);
  }).detach();
}

}  // namespace process
