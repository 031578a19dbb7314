// Waiting for the first of several things at once (WaitForMultipleObjects
// with "any"): events, processes, anything Waitable.
//
// The earliest in the list wins when several are signalled. Any thread.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/events/waitable.h"

namespace events {

inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;

// Index of the first signalled entry (after it was acquired), kWaitTimedOut
// when `timeout` passed first (nullopt: no time-out), kWaitFailed for a null
// entry or a failing poll.
int WaitForAny(const std::vector<Waitable*>& waitables, std::optional<std::chrono::milliseconds> timeout);

}  // namespace events
