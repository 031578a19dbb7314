// The system's one clock: the millisecond tick count and the wall-clock time.
//
// Production reads the monotonic and real-time clocks. Tests freeze it with
// ManualClock and move it by hand, so timers, quiet times and time slices are
// deterministic. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

namespace sysclock {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the device's.
std::uint32_t GetTickCount();

// The current wall-clock time.
std::chrono::system_clock::time_point Now();

// While alive, the clock stands still except when moved by Advance or Set.
// Only one may be active at a time.
class ManualClock {
 public:
  explicit ManualClock(std::uint32_t startTicks = 1000,
                       std::chrono::system_clock::time_point startTime =
                           std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)));
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // Moves the tick count and the wall clock forward together.
  void Advance(std::chrono::milliseconds step);
  void SetTime(std::chrono::system_clock::time_point time);
};

}  // namespace sysclock
