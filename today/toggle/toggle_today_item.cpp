/*
 * Flips one registry value through a single open key, and notifies the Today screen only after the
 * write has succeeded and the key is closed.
 */
#include "today/toggle/toggle_today_item.h"

#include <cstdint>

#include "platform/registry/registry.h"
#include "today/common/today_places.h"
#include "today/common/today_screen.h"

namespace today {

namespace {

constexpr std::uint32_t kReadWriteAccess = 0x2001F;

// The query succeeds for other types too, so type and size are checked as well: a 4-byte
// REG_BINARY fits the buffer but is refused.
bool ReadDword(winreg::HKEY key, const char16_t* name, std::uint32_t* value) {
  std::uint32_t type = 0;
  std::uint32_t size = sizeof *value;
  return winreg::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(value), &size) ==
             winreg::ERROR_SUCCESS &&
         type == winreg::REG_DWORD && size == sizeof *value;
}

}  // namespace

bool ToggleTodayItem() {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kOurItemKey, 0, kReadWriteAccess, &key) !=
      winreg::ERROR_SUCCESS) {
    return false;
  }
  std::uint32_t enabled = 0;
  bool flipped = false;
  if (ReadDword(key, kEnabledValue, &enabled)) {
    // Any nonzero value counts as on: 1 and 7 both become 0, and only 0 becomes 1.
    const std::uint32_t flippedValue = enabled == 0 ? 1 : 0;
    flipped = winreg::RegSetValueEx(key, kEnabledValue, 0, winreg::REG_DWORD,
                                    reinterpret_cast<const std::uint8_t*>(&flippedValue),
                                    sizeof flippedValue) == winreg::ERROR_SUCCESS;
  }
  winreg::RegCloseKey(key);
  if (flipped) NotifyTodayItemsChanged(NotifyDelivery::kSend);
  return flipped;
}

}  // namespace today
