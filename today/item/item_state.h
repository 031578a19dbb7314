// The item's state, as the item window shows it and as any window can ask
// it (WM_USER + 1 returns it).
#pragma once

#include <cstdint>
#include <string_view>

namespace today {

enum class TodayItemState : std::int32_t {
  kInitial = 0,            // nothing shown yet
  kIdle = 1,               // the tap text: the shell starts on a tap
  kLaunching = 2,          // the launching text
  kRunning = 3,            // no text: the shell runs
  kEndedUnexpectedly = 4,  // the tap text: the shell ended
  kFailed = 5,             // the failure text: the shell did not start
};

}  // namespace today
