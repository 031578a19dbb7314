// Lumvik::Services::ShellNotifyIcon::CShellNotifyIcon: the tray icons of
// other programs, read from the block that the tray proxy shares with the
// shell (tray_icon_block.h), shown to page scripts as engine images and
// tapped on their owners' behalf.
//
// The object is itself the event OnUpdate (no arguments), fired after each
// read of the records. InitializeShareMemory opens the block, watches the
// proxy's key HKCU "Software\Qor\Stovix" and reads; each change of the key
// then posts one re-read and one event to the main Dispatcher (changes are
// not merged). A read packs the usable records (added or modified, with an
// icon and the icon flag) into slots 0.. in record order; an icon whose
// picture cannot be made still takes its slot, which then counts as empty.
//
// Every step writes its ">> [CShellNotifyIcon::...]" line to the debug
// output. UI thread only, except the registry callback, which only posts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/script/event.h"
#include "molvo_base/image.h"
#include "platform/registry/registry.h"
#include "services/shell_notify_icon/tray_icon_block.h"

namespace Lumvik::Services::ShellNotifyIcon {

using TrayImage = std::shared_ptr<const molvo::Image>;

class CShellNotifyIcon : public calvane::event<void()> {
 public:
  static constexpr std::uint32_t kSlotCount = kTrayRecordCount;
  // The second parameter of the message SendEvent posts: WM_LBUTTONDOWN.
  static constexpr std::uint32_t kButtonDown = 0x201;

  CShellNotifyIcon();
  ~CShellNotifyIcon() override;
  CShellNotifyIcon(const CShellNotifyIcon&) = delete;
  CShellNotifyIcon& operator=(const CShellNotifyIcon&) = delete;

  // Meant to be called once (a second call replaces the watch rather than
  // adding one); a block that cannot be opened leaves the object without
  // icons and without events.
  void InitializeShareMemory();
  // Re-reads the four records into the slots.
  void GetAPIHookInfo();
  // The picture of a slot in use; null for an empty slot or another number.
  TrayImage GetIconImage(std::uint32_t slot) const;
  // Posts (callback message, icon id, kButtonDown) to the owner of a slot in use.
  void SendEvent(std::uint32_t slot) const;

  // The registry's change callback (notifier thread).
  static void NotifyCallbackProcedure(winreg::HREGNOTIFY notification, std::uintptr_t self, const void* data,
                                      std::uint32_t size);

 private:
  struct TrayIconSlot {
    TrayImage image;
    std::uint32_t ownerWindow = 0;
    std::uint32_t callbackMessage = 0;
    std::uint32_t iconId = 0;
  };

  void DeInitShareMemory();
  // Stops watching and drops the re-reads already posted.
  void CloseNotification();
  void ReadRecords();
  const TrayIconSlot* SlotInUse(std::uint32_t slot) const;
  TrayImage CreateImageFromIcon(std::uint32_t icon) const;

  std::int32_t m_IconWidth;
  std::int32_t m_IconHeight;
  std::unique_ptr<TrayIconBlock> m_Block;
  winreg::HREGNOTIFY m_Notification = nullptr;
  std::int32_t m_PostId = 0;
  std::array<TrayIconSlot, kSlotCount> m_Slots;
};

}  // namespace Lumvik::Services::ShellNotifyIcon
