#include "platform/posix/poll.h"

#include <algorithm>
#include <climits>

#include "platform/posix/file_descriptor.h"

namespace posix {

namespace {

// Poll's timeout for `deadline`: the milliseconds left, rounded up so the wait
// never ends early; -1 (no time-out) for kNoDeadline.
int TimeoutUntil(PollClock::time_point deadline) {
  if (deadline == kNoDeadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PollClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

}  // namespace

int PollUntil(std::span<pollfd> descriptors, PollClock::time_point deadline) {
  return RetryOnInterrupt([&] { return ::poll(descriptors.data(), descriptors.size(), TimeoutUntil(deadline)); });
}

}  // namespace posix
