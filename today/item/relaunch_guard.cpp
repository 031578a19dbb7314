/*
 * Limits automatic starts with a window start and a counter kept in the launch record.
 */
#include "today/item/relaunch_guard.h"

#include "today/common/launch_record.h"

namespace today {

bool CheckRelaunchAllowed(std::uint64_t& lastLaunch) {
  lastLaunch = ReadLastLaunch();
  const std::uint64_t now = LocalFileTimeNow();
  if (lastLaunch > now || now - lastLaunch > kRelaunchWindow) {
    lastLaunch = now;
    SaveLastLaunch(now);
    SaveLaunchCounter(0);
    return true;
  }
  const std::uint32_t counter = ReadLaunchCounter();
  // Counters 0 to 4 pass and are stored as 1 to 5; 5 is refused without writing.
  if (counter > kMostCountedRelaunches) return false;
  SaveLaunchCounter(counter + 1);
  return true;
}

}  // namespace today
