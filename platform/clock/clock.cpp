/*
 * Answers the tick count and the wall-clock time from the standard clocks, or from frozen values
 * while a ManualClock is active. Both sides share the one object behind frozen() and touch its
 * fields under its mutex.
 */
#include "platform/clock/clock.h"

#include <mutex>

namespace sysclock {

namespace {

struct Frozen {
  std::mutex lock;
  bool active = false;
  std::uint32_t ticks = 0;
  std::chrono::system_clock::time_point time;
};

Frozen& frozen() {
  static Frozen instance;
  return instance;
}

}  // namespace

std::uint32_t GetTickCount() {
  Frozen& f = frozen();
  {
    std::lock_guard<std::mutex> lock(f.lock);
    if (f.active) return f.ticks;
  }
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits, which makes the count wrap: 4294967297 ms gives 1.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::chrono::system_clock::time_point Now() {
  Frozen& f = frozen();
  {
    std::lock_guard<std::mutex> lock(f.lock);
    if (f.active) return f.time;
  }
  return std::chrono::system_clock::now();
}

ManualClock::ManualClock(std::uint32_t startTicks, std::chrono::system_clock::time_point startTime) {
  Frozen& f = frozen();
  std::lock_guard<std::mutex> lock(f.lock);
  f.active = true;
  f.ticks = startTicks;
  f.time = startTime;
}

ManualClock::~ManualClock() {
  Frozen& f = frozen();
  std::lock_guard<std::mutex> lock(f.lock);
  // Clearing the flag is enough to go back to the real clocks; the next ManualClock overwrites
  // both values.
  f.active = false;
}

void ManualClock::Advance(std::chrono::milliseconds step) {
  Frozen& f = frozen();
  std::lock_guard<std::mutex> lock(f.lock);
  // Unsigned addition wraps as the real count does: 4294967295 plus a step of 2 ms gives 1.
  f.ticks += static_cast<std::uint32_t>(step.count());
  f.time += step;
}

void ManualClock::SetTime(std::chrono::system_clock::time_point time) {
  Frozen& f = frozen();
  std::lock_guard<std::mutex> lock(f.lock);
  f.time = time;
}

}  // namespace sysclock
