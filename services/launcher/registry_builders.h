// The builders of the three registry kinds. Each reads HKEY_LOCAL_MACHINE
// <source>\<n> subkeys into list entry n:
// - the list is resized to the number of subkeys (new entries are default
//   items; an entry cut off stays with whoever still shares it); a subkey is read only when
//   its name parses as a decimal number n ("03" is 3; a name that does not
//   start with a number counts as -1) with 0 <= n <= the kind's maximum and
//   n below the number of subkeys; other subkeys are skipped;
// - programs and operator programs keep entries that are not read again;
//   the program launcher starts from an empty list;
// - a subkey that cannot be read is skipped; the answer is false only when
//   the source key cannot be opened (the list is then left as it was).
// Values: "Path", "DispName", "IconPath" (and the launcher's "IsReadOnly").
//
// An operator program whose file is missing is looked for in the Start Menu's
// programs folder (not written back). A launcher shortcut whose file has
// moved is searched for by file name below the Start Menu, and the new path
// is written back to "Path". UI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/string/bstring.h"
#include "services/launcher/launch_item.h"

namespace Qor::Services::Launcher {

inline constexpr const char16_t* kProgramSource = u"Software\\Qor\\Tirrel\\Program";
inline constexpr const char16_t* kCompositeSource = u"Software\\Qor\\Lumvik\\ProgramLauncher";
inline constexpr const char16_t* kOperatorSource = u"Software\\Qor\\Tirrel\\Operator";

// The Start Menu folder that is never searched or listed (compared with case).
inline constexpr std::u16string_view kDebugToolsFolder = u"\\Windows\\Start Menu\\Programs\\Qor Debug Tools";

// A subkey name read the way "%d" reads it: white space, a sign and digits;
// -1 when it does not start with a number (or does not fit 32 bits).
std::int32_t ParseSubkeyNumber(std::u16string_view name);

struct ProgramBuilder {
  bool operator()(LaunchItemList<ProgramItem>& items) const;
};

struct CompositeBuilder {
  bool operator()(LaunchItemList<CompositeItem>& items) const;
};

struct OperatorBuilder {
  bool operator()(LaunchItemList<OperatorItem>& items) const;
};

// Searches `folder` (a device path) and then its subfolders, depth first, for
// a file named `fileName`; on success the found path becomes `item.Path`.
// Folder links are not followed, and the debug tools folder is not entered.
bool FindShortcut(CompositeItem& item, std::u16string_view fileName, const BString& folder);

// Whether a file or folder exists at the device path.
bool DeviceFileExists(std::u16string_view devicePath);

}  // namespace Qor::Services::Launcher
