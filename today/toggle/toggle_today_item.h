// ToggleLumvik's work: flip the Today item's "Enabled" value and make the
// Today screen reload its items. Only a 4-byte REG_DWORD "Enabled" is
// flipped; a missing key or value, or one of another type, changes nothing
// and notifies nobody. Any thread.
#pragma once

namespace today {

// True when the value was flipped (and the Today screen notified).
bool ToggleTodayItem();

}  // namespace today
