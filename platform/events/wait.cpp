#include "platform/events/wait.h"

#include <poll.h>

#include <cerrno>

namespace events {

namespace {

using Clock = std::chrono::steady_clock;

int PollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

int WaitForAny(const std::vector<Waitable*>& waitables, std::optional<std::chrono::milliseconds> timeout) {
  std::vector<pollfd> descriptors;
  for (Waitable* waitable : waitables) {
    if (!waitable) return kWaitFailed;
    descriptors.push_back(pollfd{waitable->PollDescriptor(), POLLIN, 0});
  }
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  for (;;) {
    const int ready = ::poll(descriptors.data(), descriptors.size(), PollTimeout(deadline));
    if (ready < 0 && errno != EINTR) return kWaitFailed;
    for (std::size_t i = 0; ready > 0 && i < descriptors.size(); ++i) {
      if (descriptors[i].revents & (POLLERR | POLLNVAL)) return kWaitFailed;
      if ((descriptors[i].revents & (POLLIN | POLLHUP)) && waitables[i]->Acquire()) return static_cast<int>(i);
    }
    if (deadline && Clock::now() >= *deadline) return kWaitTimedOut;
  }
}

}  // namespace events
