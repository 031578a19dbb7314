/*
 * Opens the per-user settings key and turns stored numbers into flags for the reader template.
 */
#include "services/rss/rss_reader.h"

#include "platform/registry/registry.h"

namespace Qor::Services::RSSReader {

RegistryKeyPtr MakeSettingsKey() {
  return std::make_shared<Lumvik::Services::RegistryKey>(winreg::HKEY_CURRENT_USER, BString(kSettingsKey));
}

bool NotZero(const unsigned int& raw) { return raw != 0; }

}  // namespace Qor::Services::RSSReader
