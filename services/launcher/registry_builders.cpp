/*
 * Fills the launcher's item lists from numbered registry subkeys and repairs paths whose file is
 * gone. Each builder passes its source key and highest index to BuildFromRegistry, which sizes the
 * list by the subkey count, parses each name into an index and lets the ReadItem overload for the
 * item type fill that entry. The overloads share ReadProgramValues but differ in the repair: one
 * only rewrites the path in memory, another searches folders through FindShortcut and saves what
 * it finds. Entries are shared pointers, so filling an existing one changes it for every holder.
 */
#include "services/launcher/registry_builders.h"

#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/registry/registry_key.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/shell/shell_folders.h"
#include "platform/text/utf.h"

namespace Qor::Services::Launcher {
namespace {

using Lumvik::Services::RegistryKey;
namespace fs = std::filesystem;

constexpr std::uint32_t kSubkeyNameCapacity = 260;

void Trace(const char16_t* format, const BString& detail) {
  BString line;
  line.format(format, detail);
  debugout::Write(line.view());
}

BString ReadString(RegistryKey& key, const char16_t* name) {
  BString value;
  key.GetString(name, value);
  return value;
}

void ReadProgramValues(RegistryKey& key, RegisteredProgramItem& item) {
  item.Path = ReadString(key, u"Path");
  item.Name = ReadString(key, u"DispName");
  item.IconPath = ReadString(key, u"IconPath");
}

// The part of `path` after its last backslash (all of it when there is none).
std::u16string_view FileName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

void ReadItem(RegistryKey& key, ProgramItem& item) { ReadProgramValues(key, item); }

// For a missing file only the folder part is replaced: \Temp\calc.exe with a Programs folder of
// \Windows\Start Menu\Programs becomes \Windows\Start Menu\Programs\calc.exe. The result is not
// checked for existence, and Path stays as read when the Programs folder is unknown.
void ReadItem(RegistryKey& key, OperatorItem& item) {
  ReadProgramValues(key, item);
  if (DeviceFileExists(item.Path.view())) return;
  const auto programs = shell::SHGetSpecialFolderPath(shell::CSIDL_PROGRAMS);
  if (!programs) return;
  // The Programs folder, then Path from its last backslash on (the whole
  // Path when it has none).
  const std::u16string_view path = item.Path.view();
  const std::size_t slash = path.find_last_of(u'\\');
  std::u16string corrected = *programs;
  corrected += slash == std::u16string_view::npos ? path : path.substr(slash);
  item.Path = BString(corrected.c_str());
}

void ReadItem(RegistryKey& key, CompositeItem& item) {
  ReadProgramValues(key, item);
  std::uint32_t readOnly = 0;
  key.GetDWORD(u"IsReadOnly", readOnly);
  item.ReadOnly = readOnly != 0;
  if (item.Name.length() == 0 || item.Path.length() == 0 || DeviceFileExists(item.Path.view())) return;
  Trace(u"[ProgramLauncher Read] - Link %s does not exist\r\n", item.Name);
  const auto startMenu = shell::SHGetSpecialFolderPath(shell::CSIDL_STARTMENU);
  const std::u16string fileName(FileName(item.Path.view()));
  if (!startMenu || !FindShortcut(item, fileName, BString(startMenu->c_str()))) return;
  key.SetString(u"Path", item.Path);
  Trace(u"[ProgramLauncher Read] Write Link = %s\r\n", item.Path);
}

// Entries that survive the resize keep their objects; only the null pointers added by growing get
// a default item, so the fill loop can dereference any entry.
template <class Item>
void ResizeList(LaunchItemList<Item>& items, std::size_t count) {
  items.resize(count);
  for (std::shared_ptr<Item>& item : items) {
    if (!item) item = std::make_shared<Item>();
  }
}

// Fills entry n of `items` from the subkey named n (see the header).
template <class Item>
bool BuildFromRegistry(LaunchItemList<Item>& items, const char16_t* source, std::int32_t maxIndex) {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, source, 0, winreg::KEY_READ, &key) != winreg::ERROR_SUCCESS) {
    return false;
  }
  std::uint32_t count = 0;
  if (winreg::RegQueryInfoKey(key, &count, nullptr) != winreg::ERROR_SUCCESS) {
    winreg::RegCloseKey(key);
    return true;
  }
  ResizeList(items, count);
  char16_t name[kSubkeyNameCapacity];
  for (std::uint32_t position = 0; position < count; ++position) {
    // The call takes the buffer's capacity here and returns the name's length in it, so it has to
    // be reset on each pass.
    std::uint32_t nameChars = kSubkeyNameCapacity;
    if (winreg::RegEnumKeyEx(key, position, name, &nameChars) != winreg::ERROR_SUCCESS) continue;
    const std::int32_t n = ParseSubkeyNumber({name, nameChars});
    // With three subkeys named 0, 1 and 7, entry 7 would lie past the end and is skipped, while
    // entry 2 is not filled.
    if (n < 0 || n > maxIndex || static_cast<std::uint32_t>(n) >= count) continue;
    // One unreadable subkey must not end the loop or leave the source key open. Index is set last,
    // so an item whose read throws keeps its former index.
    try {
      RegistryKey subkey(winreg::HKEY_LOCAL_MACHINE, BString(source) + u"\\" + BString(name, nameChars));
      Item& item = *items[static_cast<std::size_t>(n)];
      ReadItem(subkey, item);
      item.Index = n;
    } catch (const std::exception& error) {
      debugout::WriteUtf8(std::string("Launcher: a source entry could not be read: ") + error.what() + "\r\n");
    }
  }
  winreg::RegCloseKey(key);
  return true;
}

// Looks at the entry itself, not at a link's target, so a link back to a parent folder cannot send
// the search round in circles. An error counts as not a directory.
bool IsDirectoryNotLink(const fs::directory_entry& entry) {
  std::error_code error;
  return entry.symlink_status(error).type() == fs::file_type::directory;
}

}  // namespace

std::int32_t ParseSubkeyNumber(std::u16string_view name) {
  std::size_t at = 0;
  while (at < name.size() && (name[at] == u' ' || (name[at] >= u'\t' && name[at] <= u'\r'))) ++at;
  bool negative = false;
  if (at < name.size() && (name[at] == u'-' || name[at] == u'+')) negative = name[at++] == u'-';
  if (at == name.size() || name[at] < u'0' || name[at] > u'9') return -1;
  std::int64_t value = 0;
  for (; at < name.size() && name[at] >= u'0' && name[at] <= u'9'; ++at) {
    value = value * 10 + (name[at] - u'0');
    // Testing after each digit stops long names before the 64-bit value can overflow: 2147483647
    // is accepted, 2147483648 gives -1, and 12ab gives 12 because reading ends at the first
    // non-digit.
    if (value > std::numeric_limits<std::int32_t>::max()) return -1;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

bool DeviceFileExists(std::u16string_view devicePath) {
  if (devicePath.empty()) return false;
  const auto file = device::MapPath(devicePath);
  std::error_code error;
  return file && fs::exists(*file, error);
}

bool FindShortcut(CompositeItem& item, std::u16string_view fileName, const BString& folder) {
  const BString candidate = folder + u"\\" + BString(std::u16string(fileName).c_str());
  if (DeviceFileExists(candidate.view())) {
    Trace(u"[ProgramLauncher Read] Search Link Success, Link = %s\r\n", candidate);
    item.Path = candidate;
    return true;
  }
  const auto directory = device::MapPath(folder.view());
  std::error_code error;
  if (!directory) return false;
  // A folder that cannot be read ends its own loop through error and counts as holding no match;
  // the caller goes on with its next subfolder.
  for (fs::directory_iterator entries(*directory, error), end; !error && entries != end; entries.increment(error)) {
    if (!IsDirectoryNotLink(*entries)) continue;
    const BString subfolder = folder + u"\\" + BString(text::Utf8ToUtf16(entries->path().filename().string()).c_str());
    if (subfolder.view() == kDebugToolsFolder) continue;
    if (FindShortcut(item, fileName, subfolder)) return true;
  }
  return false;
}

bool ProgramBuilder::operator()(LaunchItemList<ProgramItem>& items) const {
  return BuildFromRegistry(items, kProgramSource, 8);
}

bool CompositeBuilder::operator()(LaunchItemList<CompositeItem>& items) const {
  // Clearing comes before the key is opened, so the list is empty also when the answer is false.
  items.clear();
  return BuildFromRegistry(items, kCompositeSource, 17);
}

bool OperatorBuilder::operator()(LaunchItemList<OperatorItem>& items) const {
  return BuildFromRegistry(items, kOperatorSource, 11);
}

}  // namespace Qor::Services::Launcher
