/*
 * Builds the command that switches the shell to a page and stores it in the registry, refusing an
 * unsuitable name before the registry is touched.
 */
#include "services/launcher/page_switch.h"

#include "platform/registry/registry.h"

namespace Qor::Services::Launcher {
namespace {

bool IsSafePageName(std::u16string_view pageName) {
  for (const char16_t unit : pageName) {
    // The first test takes in the space and every code below it, tabs and line ends included. An
    // empty name passes.
    if (unit <= u' ' || unit == u'"' || unit == u'\'' || unit == 0x85 || unit == 0xA0 || unit == 0x2028 ||
        unit == 0x2029 || unit == 0x3000 || (unit >= 0x2000 && unit <= 0x200A)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::u16string> PageSwitchCommandLine(std::u16string_view pageName) {
  // The prefix is 24 units and one place is kept for the terminator, so the longest name accepted
  // is 235 units: 24 + 235 = 259.
  if (!IsSafePageName(pageName) || kPageSwitchPrefix.size() + pageName.size() >= kCommandLineCapacity) {
    return std::nullopt;
  }
  std::u16string line(kPageSwitchPrefix);
  line += pageName;
  return line;
}

bool RequestPageSwitch(std::u16string_view pageName) {
  const auto line = PageSwitchCommandLine(pageName);
  if (!line) return false;
  winreg::HKEY key = nullptr;
  if (winreg::RegCreateKeyEx(winreg::HKEY_CURRENT_USER, u"\\Software\\Qor", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      winreg::ERROR_SUCCESS) {
    return false;
  }
  const auto written = winreg::RegSetValueEx(key, u"LumvikTestCommandline", 0, winreg::REG_SZ,
                                             reinterpret_cast<const std::uint8_t*>(line->data()),
                                             static_cast<std::uint32_t>(line->size() * sizeof(char16_t)));
  winreg::RegCloseKey(key);
  return written == winreg::ERROR_SUCCESS;
}

}  // namespace Qor::Services::Launcher
