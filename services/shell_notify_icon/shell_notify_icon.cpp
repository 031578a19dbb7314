/*
 * Turns the shared records into up to four slots of decoded pictures and posts taps back to the
 * windows that own the icons. The first read runs directly from InitializeShareMemory; later ones
 * start in NotifyCallbackProcedure, which queues the same read and event under m_PostId.
 * GetIconImage and SendEvent look only at the slots, so between reads they answer from the last
 * pass that got through. Queued calls hold a bare pointer to this object, which is why teardown
 * goes through CloseNotification before the block is dropped.
 */
#include "services/shell_notify_icon/shell_notify_icon.h"

#include "foundation/dispatch/dispatcher.h"
#include "foundation/imaging/imaging_image.h"
#include "foundation/string/formatter.h"
#include "platform/debug/debug_output.h"
#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"

namespace Lumvik::Services::ShellNotifyIcon {

namespace {

template <class... Args>
void Trace(std::u16string_view format, const Args&... args) {
  debugout::Write(formatting::Format(format, args...));
}

// All three tests must hold: uFlags 0x3 with a nonzero handle passes for message 0 or 1, while
// uFlags 0x1 fails because bit 0x2 is clear. A zero-filled record reads as "added" (message 0),
// and only its zero handle and flags keep it out of the slots.
bool Usable(const TrayIconRecord& record) {
  return (record.dwMessage == kTrayIconAdded || record.dwMessage == kTrayIconModified) && record.hIcon != 0 &&
         (record.uFlags & kTrayIconFlag) != 0;
}

}  // namespace

// The icon size is taken once here, and later pictures are scaled to it, so a change of the system
// metrics does not reach an existing object.
CShellNotifyIcon::CShellNotifyIcon()
    : m_IconWidth(win::GetSystemMetrics(win::SM_CXICON)), m_IconHeight(win::GetSystemMetrics(win::SM_CYICON)) {
  Trace(u">> [CShellNotifyIcon::CShellNotifyIcon()] - Done(iIconWidth : %d, iIconHeight : %d)\r\n", m_IconWidth,
        m_IconHeight);
}

CShellNotifyIcon::~CShellNotifyIcon() {
  DeInitShareMemory();
  Trace(u">> [CShellNotifyIcon::~CShellNotifyIcon()] - Done\r\n");
}

void CShellNotifyIcon::InitializeShareMemory() {
  // On a second call the old watch has to end before m_PostId is overwritten below; otherwise the
  // calls queued under the old id could no longer be cancelled.
  CloseNotification();
  m_Block = std::make_unique<TrayIconBlock>();
  if (!m_Block->Open()) {
    Trace(u">> [CShellNotifyIcon::InitializeShareMemory()] - Initialize share memory error\r\n");
    return;
  }
  Trace(u">> [CShellNotifyIcon::InitializeShareMemory()] - Done\r\n");
  // The id is set before the watch is registered, because the callback reads m_PostId on another
  // thread and may run as soon as the registration exists.
  m_PostId = Dispatcher::GetMain().NewId();
  winreg::RegistryNotifyCallback(winreg::HKEY_CURRENT_USER, kTrayProxyKey, nullptr, &NotifyCallbackProcedure,
                                 reinterpret_cast<std::uintptr_t>(this), nullptr, &m_Notification);
  // Reading after the watch is in place loses no change: one that falls between the two steps is
  // at worst read twice.
  GetAPIHookInfo();
  Invoke();
}

void CShellNotifyIcon::GetAPIHookInfo() {
  // A failed Open leaves m_Block set but unmapped, so both conditions are needed.
  if (m_Block && m_Block->IsOpen()) ReadRecords();
  Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - Done\r\n");
}

void CShellNotifyIcon::ReadRecords() {
  // The lock is held to the end of the function, so it also covers the picture decoding below.
  // Both early returns leave the slots as they were, and the callers still fire the event.
  TrayIconBlock::Lock lock(*m_Block);
  if (!lock.Held()) {
    Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - Share memory busy, records skipped\r\n");
    return;
  }
  std::array<std::uint8_t, kTrayBlockSize> records;
  if (!m_Block->ReadAll(records)) {
    Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - Share memory too small, records skipped\r\n");
    return;
  }
  // Clearing slot r while filling slot `next` works in one loop because `next` never exceeds r.
  // With records 1 and 3 usable, record 1 goes to slot 0 and record 3 to slot 1, while slots 2 and
  // 3 stay cleared.
  std::uint32_t next = 0;
  for (std::uint32_t r = 0; r < kTrayRecordCount; ++r) {
    m_Slots[r] = TrayIconSlot();
    const TrayIconRecord record = ReadTrayRecord(records.data() + r * kTrayRecordSize);
    if (record.dwMessage == kTrayRecordEmpty) {
      Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - (%d)No Data\r\n", r);
      continue;
    }
    Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - (%d) - dwMessage(%d), hIcon(0x%x) \r\n", r, record.dwMessage,
          record.hIcon);
    if (!Usable(record)) continue;
    m_Slots[next++] = {CreateImageFromIcon(record.hIcon), record.hWnd, record.uCallbackMessage, record.uID};
    Trace(u">> [CShellNotifyIcon::GetAPIHookInfo()] - (%d)Get image\r\n", r);
  }
}

// Looks the handle up in the icon table and decodes the picture found there at the icon size. A
// missing table entry, a failed load and a failed scaled copy all give null, which SlotInUse later
// takes as an empty slot.
TrayImage CShellNotifyIcon::CreateImageFromIcon(std::uint32_t icon) const {
  const std::optional<BString> picture = TrayIconPicture(icon);
  if (!picture) return nullptr;
  ImagingImage decoder;
  auto image = std::make_shared<molvo::Image>();
  if (imaging::Failed(decoder.Load(picture->view())) ||
      imaging::Failed(decoder.CopyToEngineImageAt(*image, static_cast<std::uint32_t>(m_IconWidth),
                                                  static_cast<std::uint32_t>(m_IconHeight)))) {
    return nullptr;
  }
  return image;
}

// The range test comes first, so a slot number from a script never indexes past the array.
const CShellNotifyIcon::TrayIconSlot* CShellNotifyIcon::SlotInUse(std::uint32_t slot) const {
  if (slot >= kSlotCount || !m_Slots[slot].image) return nullptr;
  return &m_Slots[slot];
}

TrayImage CShellNotifyIcon::GetIconImage(std::uint32_t slot) const {
  const TrayIconSlot* inUse = SlotInUse(slot);
  return inUse ? inUse->image : nullptr;
}

void CShellNotifyIcon::SendEvent(std::uint32_t slot) const {
  const TrayIconSlot* inUse = SlotInUse(slot);
  if (!inUse || inUse->ownerWindow == 0) return;
  win::PostMessageToForeignWindow(inUse->ownerWindow, inUse->callbackMessage, inUse->iconId, kButtonDown);
}

void CShellNotifyIcon::NotifyCallbackProcedure(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
  auto* tray = reinterpret_cast<CShellNotifyIcon*>(self);
  // On the notifier thread only m_PostId is read; the block and the slots are touched when the
  // posted call runs.
  Dispatcher::GetMain().Post(tray->m_PostId, [tray] {
    tray->GetAPIHookInfo();
    tray->Invoke();
    Trace(u">> [CShellNotifyIcon::NotifyCallbackProcedure()] - Done\r\n");
  });
}

void CShellNotifyIcon::CloseNotification() {
  if (!m_Notification) return;
  winreg::RegistryCloseNotification(m_Notification);
  m_Notification = nullptr;
  // Cancelling comes after closing: in the other order, a change arriving between the two steps
  // could queue a call that nothing cancels.
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_PostId);
}

void CShellNotifyIcon::DeInitShareMemory() {
  CloseNotification();
  m_Block.reset();
  Trace(u">> [CShellNotifyIcon::DeInitShareMemory()] - Done\r\n");
}

}  // namespace Lumvik::Services::ShellNotifyIcon
