/*
 * Implements two busy-wait steps over one delay schedule: WaitUpTo derives the time already waited
 * from the attempt number, while WaitAllowance subtracts measured time from a balance shared
 * between calls.
 */
#include "platform/sqlite/wait_allowance.h"

#include <algorithm>
#include <array>
#include <thread>

namespace sqlite {

namespace {

using std::chrono::milliseconds;

// SQLite's own schedule: short waits first, then 100 ms at a time.
constexpr std::array<int, 12> kDelays = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
constexpr int kScheduled = static_cast<int>(kDelays.size());

milliseconds Delay(int attempt) { return milliseconds(kDelays[std::min(attempt, kScheduled - 1)]); }

// What the steps before `attempt` waited in all, by the schedule.
milliseconds Waited(int attempt) {
  milliseconds waited{0};
  for (int before = 0; before < std::min(attempt, kScheduled); ++before) waited += Delay(before);
  // Attempt 14 has waited 328 ms for the twelve listed delays plus 2 * 100, so 528 ms.
  if (attempt > kScheduled) waited += Delay(attempt) * (attempt - kScheduled);
  return waited;
}

}  // namespace

int WaitUpTo(milliseconds limit, int attempt) {
  // The last sleep is cut to fit: with a limit of 5000, attempt 58 has waited 4928 and sleeps 72;
  // attempt 59 gives up.
  const milliseconds delay = std::min(Delay(attempt), limit - Waited(attempt));
  if (delay <= milliseconds{0}) return 0;
  std::this_thread::sleep_for(delay);
  return 1;
}

int WaitAllowance::Wait(int attempt) {
  if (left_ <= std::chrono::steady_clock::duration::zero()) {
    ranOut_ = true;
    return 0;
  }
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(Delay(attempt), left_));
  // Sleeps can overrun, so the balance may fall below zero.
  left_ -= std::chrono::steady_clock::now() - start;
  return 1;
}

}  // namespace sqlite
