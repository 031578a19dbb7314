#include "services/launcher/launch_item.h"

#include "molvo/texture.h"
#include "platform/shell/shell_icons.h"
#include "services/launcher/icon_image.h"
#include "services/launcher/page_switch.h"
#include "services/launcher/program_starter.h"

namespace Qor::Services::Launcher {

void LaunchItem::TakeShellIcon(const BString& path) {
  if (const auto icon = shell::SHGetFileInfoIcon(path.view())) {
    icon_ = CreateImageFromIcon(*icon, shell::kIconSize, shell::kIconSize);
  }
}

bool RegisteredProgramItem::LoadIcon() {
  if (IconPath.length() == 0 && Path.length() == 0) return false;
  if (IconPath.length() == 0) {
    TakeShellIcon(Path);
    return true;
  }
  auto image = std::make_shared<molvo::Image>();
  if (!molvo::LoadImageFile(IconPath, *image)) return false;
  SetIcon(std::move(image));
  return true;
}

bool RegisteredProgramItem::Launch() {
  OpenForUser(Path.view());
  return true;
}

bool ProgramFolderItem::LoadIcon() {
  if (Path.length() == 0) return false;
  TakeShellIcon(Path);
  return true;
}

bool ProgramFolderItem::Launch() {
  OpenForUser(Path.view());
  return true;
}

bool LumvikItem::Launch() { return RequestPageSwitch(PageName.view()); }

}  // namespace Qor::Services::Launcher
