/*
 * Validates edited launch items and writes them to numbered registry entries, testing the item and
 * then its source key before the entry is written, and separately keeps one index for the whole
 * process on behalf of scripts.
 */
#include "services/launcher/launch_manager.h"

#include "foundation/registry/registry_key.h"
#include "platform/registry/registry.h"

namespace Qor::Services::Launcher {
namespace {

std::int32_t& ActiveIndex() {
  static std::int32_t index = -1;
  return index;
}

}  // namespace

bool IsWritableItem(const RegisteredProgramItem& item) {
  return item.Index >= 0 && item.Name.length() <= kMaxEntryText && item.Path.length() <= kMaxEntryText &&
         item.IconPath.length() <= kMaxEntryText;
}

bool WriteLaunchItem(const char16_t* source, const RegisteredProgramItem& item) {
  if (!IsWritableItem(item)) return false;
  if (!Lumvik::Services::RegistryKey(winreg::HKEY_LOCAL_MACHINE, source).Open(false)) return false;
  BString subkey(source);
  BString number;
  // An Index of 3 gives the source path followed by "\3"; negative numbers were already refused
  // above.
  number.format(u"\\%d", item.Index);
  subkey += number;
  Lumvik::Services::RegistryKey entry(winreg::HKEY_LOCAL_MACHINE, subkey);
  entry.SetString(u"Path", item.Path);
  entry.SetString(u"DispName", item.Name);
  entry.SetString(u"IconPath", item.IconPath);
  return true;
}

std::int32_t GetActiveIndex() { return ActiveIndex(); }
void SetActiveIndex(std::int32_t index) { ActiveIndex() = index; }

}  // namespace Qor::Services::Launcher
