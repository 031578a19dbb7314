/*
 * Lists the files of the Start Menu by a recursive scan, then sorts and numbers them, in that
 * order because an Index is the position in the sorted list.
 */
#include "services/launcher/program_folder_builder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/device/device_path.h"
#include "platform/shell/shell_folders.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "services/launcher/registry_builders.h"

namespace Qor::Services::Launcher {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kExtensionLength = 4;

bool IsListedFile(std::u16string_view name) {
  return !name.starts_with(u'.') && !text::EqualIgnoringCase(name, u"icon.lnk");
}

BString DisplayName(std::u16string_view fileName) {
  if (fileName.size() > kExtensionLength) fileName.remove_suffix(kExtensionLength);
  return BString(fileName.data(), static_cast<std::int32_t>(fileName.size()));
}

void ScanFolder(const std::u16string& folder, LaunchItemList<ProgramFolderItem>& items) {
  const auto directory = device::MapPath(folder);
  if (!directory) return;
  // With error codes in place of exceptions, a folder that cannot be read simply ends its own
  // loop; what was found so far stays listed.
  std::error_code error;
  for (fs::directory_iterator entries(*directory, error), end; !error && entries != end; entries.increment(error)) {
    const std::u16string name = text::Utf8ToUtf16(entries->path().filename().string());
    const std::u16string path = folder + u'\\' + name;
    std::error_code statusError;
    // Asks about the entry itself, not a link's destination, so a linked folder is not taken for a
    // folder here.
    const fs::file_type ownType = entries->symlink_status(statusError).type();
    if (ownType == fs::file_type::directory) {
      if (path != kDebugToolsFolder) ScanFolder(path, items);
      continue;
    }
    // is_directory does follow the link, so links to folders are dropped while links to files go
    // on to be listed.
    if (ownType == fs::file_type::symlink && fs::is_directory(entries->path(), statusError)) continue;
    if (IsListedFile(name))
      items.push_back(std::make_shared<ProgramFolderItem>(DisplayName(name), BString(path.c_str())));
  }
}

}  // namespace

bool ProgramFolderBuilder::operator()(LaunchItemList<ProgramFolderItem>& items) const {
  items.clear();
  const auto startMenu = shell::SHGetSpecialFolderPath(shell::CSIDL_STARTMENU);
  // Having no Start Menu gives an empty list, not a failure.
  if (!startMenu) return true;
  ScanFolder(*startMenu, items);
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->Name.view() < b->Name.view(); });
  for (std::size_t position = 0; position < items.size(); ++position) {
    items[position]->Index = static_cast<std::int32_t>(position);
  }
  return true;
}

}  // namespace Qor::Services::Launcher
