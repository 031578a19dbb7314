/*
 * Gives the launcher's items their icons and start actions. Registered programs and Start Menu
 * files open their Path and take the shell's icon, unless a registered program names a picture of
 * its own; a LumvikItem asks for a page switch instead and can attach a preview. True from
 * LoadIcon does not promise an icon, as the shell may have none.
 */
#include "services/launcher/launch_item.h"

#include <memory>

#include "molvo/asset.h"
#include "molvo/texture.h"
#include "platform/shell/file_icon.h"
#include "platform/windows/metrics.h"
#include "services/launcher/icon_image.h"
#include "services/launcher/page_switch.h"
#include "services/launcher/program_starter.h"

namespace Qor::Services::Launcher {

void LaunchItem::TakeShellIcon(const BString& path) {
  const auto width = static_cast<std::uint32_t>(win::GetSystemMetrics(win::SM_CXICON));
  const auto height = static_cast<std::uint32_t>(win::GetSystemMetrics(win::SM_CYICON));
  if (const auto icon = shell::GetFileIcon(path.view(), width, height)) {
    // Replaces the icon even when the result is null; without a shell icon the earlier one stays.
    icon_ = CreateImageFromIcon(*icon, width, height);
  }
}

bool RegisteredProgramItem::LoadIcon() {
  if (IconPath.length() == 0 && Path.length() == 0) return false;
  if (IconPath.length() == 0) {
    TakeShellIcon(Path);
    return true;
  }
  // Loaded into a local image first, so a failure leaves the current icon in place.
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

bool LumvikItem::Attach(molvo::Component* parent) {
  if (!parent) return false;
  auto* preview = static_cast<molvo::Component*>(parent->AdoptChild(std::make_unique<molvo::Component>()));
  preview->SetSmartComponent(true);
  preview->SetLayoutEnabled(true);
  return preview->SetComponentClipCharacter(LibraryName, ComponentName);
}

}  // namespace Qor::Services::Launcher
