// The limit on automatic starts of the shell: after more than 300 seconds
// without a counted start, a start opens a new window of 300 seconds and
// resets "LaunchCounter"; within the window at most five more starts are
// allowed. A "LastLaunch" in the future (a clock set back) counts as long
// past. Starts by a tap do not ask. Reads and writes the launch record
// (launch_record.h) and the clock (platform/clock); any thread.
#pragma once

#include <cstdint>

namespace today {

// 300 seconds in FILETIME units.
inline constexpr std::uint64_t kRelaunchWindow = 3'000'000'000;
inline constexpr std::uint32_t kMostCountedRelaunches = 4;

// Counts the attempt and returns whether it may go ahead; `lastLaunch` is set
// to the start of the current window.
bool CheckRelaunchAllowed(std::uint64_t& lastLaunch);

}  // namespace today
