/*
 * Polls the descriptors of all waitables together, then lets Acquire decide whether a ready one
 * really ends the wait.
 */
#include "platform/events/wait.h"

#include "platform/posix/poll.h"

namespace events {

int WaitForAny(const std::vector<Waitable*>& waitables, std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> descriptors;
  for (Waitable* waitable : waitables) {
    if (!waitable) return kWaitFailed;
    descriptors.push_back(pollfd{waitable->PollDescriptor(), POLLIN, 0});
  }
  // Fixed once, so repeated rounds cannot stretch the timeout.
  const auto deadline = timeout ? posix::PollClock::now() + *timeout : posix::kNoDeadline;
  for (;;) {
    const int ready = posix::PollUntil(descriptors, deadline);
    if (ready < 0) return kWaitFailed;
    for (std::size_t i = 0; ready > 0 && i < descriptors.size(); ++i) {
      if (descriptors[i].revents & (POLLERR | POLLNVAL)) return kWaitFailed;
      // Another waiter may have taken the event since the poll; Acquire then fails and the search
      // goes on. The lowest index wins.
      if ((descriptors[i].revents & (POLLIN | POLLHUP)) && waitables[i]->Acquire()) return static_cast<int>(i);
    }
    if (posix::PollClock::now() >= deadline) return kWaitTimedOut;
  }
}

}  // namespace events
