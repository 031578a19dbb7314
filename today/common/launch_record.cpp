/*
 * Keeps the last launch time and the launch count in the shell's registry key. The time is stored
 * as the raw bytes of a 64-bit integer and the count as a DWORD. Reads turn failure into 0, while
 * saves report it to the caller.
 */
#include "today/common/launch_record.h"

#include "platform/locale/system_time.h"
#include "platform/registry/registry.h"
#include "today/common/today_places.h"

namespace today {

namespace {

constexpr char16_t kLastLaunchValue[] = u"LastLaunch";
constexpr char16_t kLaunchCounterValue[] = u"LaunchCounter";

}  // namespace

std::uint64_t LocalFileTimeNow() {
  winlocale::SYSTEMTIME local{};
  winlocale::GetLocalTime(&local);
  winlocale::FILETIME fileTime{};
  // The conversion applies no time zone, so the result stays local time and should be compared
  // only with values made the same way.
  if (!winlocale::SystemTimeToFileTime(&local, &fileTime)) return 0;
  return winlocale::FileTimeValue(fileTime);
}

std::uint64_t ReadLastLaunch() {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_CURRENT_USER, kShellSettingsKey, 0, winreg::KEY_READ, &key) !=
      winreg::ERROR_SUCCESS) {
    return 0;
  }
  std::uint64_t value = 0;
  std::uint32_t type = 0;
  // Goes in as the room available and comes back as the stored length.
  std::uint32_t size = sizeof value;
  const bool read = winreg::RegQueryValueEx(key, kLastLaunchValue, nullptr, &type,
                                            reinterpret_cast<std::uint8_t*>(&value), &size) == winreg::ERROR_SUCCESS;
  winreg::RegCloseKey(key);
  // Type and length must both match, since a 4-byte value, for example, would fill only half of
  // the integer.
  return read && type == winreg::REG_BINARY && size == sizeof value ? value : 0;
}

bool SaveLastLaunch(std::uint64_t fileTime) {
  winreg::HKEY key = nullptr;
  if (winreg::RegCreateKeyEx(winreg::HKEY_CURRENT_USER, kShellSettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      winreg::ERROR_SUCCESS) {
    return false;
  }
  const bool written =
      winreg::RegSetValueEx(key, kLastLaunchValue, 0, winreg::REG_BINARY,
                            reinterpret_cast<const std::uint8_t*>(&fileTime), sizeof fileTime) == winreg::ERROR_SUCCESS;
  // The flush result is not part of the return value, which tells only whether the value was set.
  winreg::RegFlushKey(key);
  winreg::RegCloseKey(key);
  return written;
}

std::uint32_t ReadLaunchCounter() {
  std::uint32_t count = 0;
  // The status is ignored because count already holds 0 for a value that cannot be read.
  winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, kShellSettingsKey, kLaunchCounterValue, &count);
  return count;
}

bool SaveLaunchCounter(std::uint32_t count) {
  return winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, kShellSettingsKey, kLaunchCounterValue, count) ==
         winreg::S_OK;
}

}  // namespace today
