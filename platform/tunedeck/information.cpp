/*
 * Reads and writes numbers and texts under one registry key of the local machine,
 * protocol::kInformationKey. Each call stands alone and keeps no state; failed reads come back as
 * nullopt, and ReadText can also tell the step that failed.
 */
#include "platform/tunedeck/information.h"

#include <vector>

#include "platform/registry/registry.h"
#include "platform/tunedeck/protocol.h"

namespace tunedeck::information {

std::optional<std::uint32_t> ReadNumber(const char16_t* name) {
  std::uint32_t value = 0;
  if (wintypes::Failed(winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, &value))) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::u16string> ReadText(const char16_t* name, ReadFailure* failure) {
  ReadFailure ignored;
  ReadFailure& failedAt = failure ? *failure : ignored;
  // `failedAt` is set to each step before it is tried, so any early end leaves the right reason
  // behind.
  failedAt = ReadFailure::OpenKey;
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, 0, winreg::KEY_READ, &key) !=
      winreg::ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::optional<std::u16string> text;
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  failedAt = ReadFailure::QueryValue;
  if (winreg::RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == winreg::ERROR_SUCCESS) {
    failedAt = ReadFailure::GetValue;
    // One zeroed unit more than the stored size ends a text stored without terminator: 6 bytes
    // give 4 units, the last staying 0.
    std::vector<char16_t> units(size / sizeof(char16_t) + 1, u'\0');
    if (type == winreg::REG_SZ &&
        winreg::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<std::uint8_t*>(units.data()), &size) ==
            winreg::ERROR_SUCCESS) {
      text = std::u16string(units.data());
      failedAt = ReadFailure::None;
    }
  }
  winreg::RegCloseKey(key);
  return text;
}

void WriteNumber(const char16_t* name, std::uint32_t value) {
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, value);
}

void WriteText(const char16_t* name, const std::u16string& value) {
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, value.c_str());
}

}  // namespace tunedeck::information
