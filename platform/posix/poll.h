// Waiting for descriptors with poll, carried across signals: a poll that a
// signal interrupts (EINTR) is made again with the time still left until the
// deadline, so a signal neither ends the wait nor lengthens it. Any other
// failure ends the wait at once, as a failure.
//
// No state and no allocation; any thread.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace posix {

using PollClock = std::chrono::steady_clock;

// The deadline of a wait that lasts until a descriptor is ready.
inline constexpr PollClock::time_point kNoDeadline = PollClock::time_point::max();

// Polls `descriptors` until one is ready or `deadline` passes; a deadline that
// has passed already still checks them once, without waiting. Returns what
// poll returns: the number of entries with `revents` set (POLLNVAL and POLLERR
// included), 0 once the deadline has passed, or -1 with errno set when poll
// failed with anything but EINTR.
int PollUntil(std::span<pollfd> descriptors, PollClock::time_point deadline);

}  // namespace posix
