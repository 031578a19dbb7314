/*
 * Runs the window side of the item. InitializeCustomItem prepares the events and sizes, creates
 * the window and starts a launcher thread; later a tap or the shell-ended message joins the old
 * thread before starting a new one. The window procedure is static and reaches its object through
 * a process-wide pointer, set when the window class is registered and cleared by the destructor.
 * Events and settings must be in place before a thread starts, and the thread must be joined
 * before they go.
 */
#include "today/item/today_item.h"

#include "platform/debug/debug_output.h"
#include "platform/display/text_metrics.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "today/common/launch_record.h"
#include "today/common/shell_control.h"
#include "today/common/today_places.h"
#include "today/item/item_logo.h"
#include "today/item/item_painter.h"
#include "today/item/text_table.h"

namespace today {

namespace {

// The one item of the process, reached by the window procedure.
std::atomic<TodayItem*> theItem{nullptr};

constexpr win::DWORD kItemExStyle = 0x20;
constexpr int kDefaultLineHeight = 20;  // when the screen's font cannot be measured
constexpr int kScreenHeightWithoutDc = 640;
constexpr win::WPARAM VK_UP = 38;
constexpr win::WPARAM VK_DOWN = 40;
// Bit 0 of the window's user data holds the selection; setting and clearing it leaves the other
// bits alone.
constexpr win::LONG_PTR kSelectedBit = 1;

// The screen between the caption bar and the menu bar. InitTodayItem keeps the top and the width
// but replaces the bottom with one derived from the item's height.
win::RECT WorkArea() {
  return win::RECT{0, win::GetSystemMetrics(win::SM_CYCAPTION), win::GetSystemMetrics(win::SM_CXSCREEN),
                   win::GetSystemMetrics(win::SM_CYSCREEN) - win::GetSystemMetrics(win::SM_CYMENU)};
}

// The screen font's height and 6, or the default line height.
int LineHeight() {
  const display::HDC screen = display::GetDC(0);
  display::TEXTMETRICW metrics;
  const bool measured = screen && display::GetTextMetricsW(screen, &metrics);
  if (screen) display::ReleaseDC(0, screen);
  // A font 16 pixels high gives lines of 22.
  return measured ? metrics.tmHeight + 6 : kDefaultLineHeight;
}

// Keeps the logo layout usable when the metric is 0, which is what GetSystemMetrics returns on
// failure.
int ScreenHeight() {
  const int height = win::GetSystemMetrics(win::SM_CYSCREEN);
  return height > 0 ? height : kScreenHeightWithoutDc;
}

// A value that cannot be read counts as enabled, so the destructor closes the shell only after
// actually reading a 0.
bool OurItemEnabled() {
  std::uint32_t enabled = 1;
  if (winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, kOurItemKey, kEnabledValue, &enabled) != winreg::S_OK) {
    return true;
  }
  return enabled != 0;
}

// Switches off every other Today item, and the date; asks the screen to reload when any went off.
void DisableOtherTodayItems() {
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, kTodayKey, u"Date", 0);
  winreg::HKEY items = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kTodayItemsKey, 0, winreg::KEY_READ, &items) !=
      winreg::ERROR_SUCCESS) {
    return;
  }
  bool anySwitchedOff = false;
  // The loop changes values inside the subkeys but adds or removes no subkey, so the index stays
  // valid.
  for (std::uint32_t index = 0;; ++index) {
    char16_t name[256];
    // Goes in as the buffer's size and comes back as the name's length, so it must be set anew for
    // each subkey.
    std::uint32_t nameChars = 256;
    if (winreg::RegEnumKeyEx(items, index, name, &nameChars) != winreg::ERROR_SUCCESS) break;
    if (std::u16string_view(name, nameChars) == kOurItemName) continue;
    std::uint32_t enabled = 0;
    // Items without the value, or already at 0, are left alone and cause no reload.
    if (winreg::RegistryGetDWORD(items, name, kEnabledValue, &enabled) == winreg::S_OK && enabled != 0) {
      winreg::RegistrySetDWORD(items, name, kEnabledValue, 0);
      anySwitchedOff = true;
    }
  }
  winreg::RegCloseKey(items);
  if (anySwitchedOff) NotifyTodayItemsChanged(NotifyDelivery::kPost);
}

}  // namespace

TodayItem::TodayItem(TodayItemOptions options) : options_(std::move(options)) {
  languageRow_ = ChooseLanguageRow(options_.languageId);
  lastLaunch_ = 0;
  // The keys flag only matters to the phone's shell; it is kept for the record.
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Shell\\Keys\\40C3", u"Flags", 4);
  win::WNDCLASS itemClass{};
  itemClass.lpfnWndProc = &TodayItem::WindowProcedure;
  itemClass.lpszClassName = kItemWindowClass;
  loaded_ = win::RegisterClass(&itemClass) != 0;
  // Published only when the class was registered; otherwise the destructor returns at once and
  // leaves the class, the pointer and the shell untouched.
  if (loaded_) theItem.store(this);
}

TodayItem::~TodayItem() {
  if (!loaded_) return;
  // Joined first, because the thread may still be setting desktop_ or using other members.
  StopLauncherThread();
  if (desktop_) library::FreeLibrary(desktop_);
  if (!OurItemEnabled()) CloseShell(false);
  win::UnregisterClass(kItemWindowClass, nullptr);
  theItem.store(nullptr);
}

win::HWND TodayItem::InitializeCustomItem(TODAYLISTITEM* item, win::HWND parent) {
  // A repeated call returns the existing window and starts no second launcher thread.
  if (itemWindow_) return itemWindow_;
  if (!item || !item->fEnabled) return 0;
  win::RECT rect{};
  if (!InitTodayItem(rect)) return 0;
  // Tells the host how much room to give; OnQueryRefreshCache corrects the record later if its
  // height differs.
  item->cyp = itemHeight_;
  const win::HWND window =
      win::CreateWindowEx(kItemExStyle, kItemWindowClass, u"", win::WS_CHILD, 0, 0, rect.right - rect.left,
                          rect.bottom - rect.top, parent, 0, nullptr, nullptr);
  if (!window) return 0;
  // Stored before the thread starts, since the thread shows, redraws and posts to the window
  // through this member.
  itemWindow_ = window;
  process::Launch(kActivateTodayProgram, u"-t");
  DisableOtherTodayItems();
  // Must precede the thread, which reads it before an automatic start; OnDestroy leaves it false
  // for an earlier window.
  autoLaunch_ = ReadAutoLaunch();
  StartLauncherThread(false);
  return window;
}

// The quit and D3D events are required, because WatchShell puts both in its wait list unchecked.
// The three restart events are optional: a missing one is logged and the code using it skips it.
bool TodayItem::InitTodayItem(win::RECT& rect) {
  SetState(TodayItemState::kInitial);
  quit_ = events::Event::CreateUnnamed(events::ResetMode::kAuto);
  d3dStart_ = events::Event::CreateNamed(kD3DStartEvent, events::ResetMode::kAuto);
  if (!quit_ || !d3dStart_) return false;
  restartStart_ = events::Event::CreateNamed(kRestartStartEvent, events::ResetMode::kAuto);
  if (!restartStart_) debugout::Write(u"Restart event null");
  restartReady_ = events::Event::CreateNamed(kRestartReadyEvent, events::ResetMode::kAuto);
  if (!restartReady_) debugout::Write(u"Restart event ready null");
  restartEnd_ = events::Event::CreateNamed(kRestartEndEvent, events::ResetMode::kAuto);
  if (!restartEnd_) debugout::Write(u"Restart event end null");

  rect = WorkArea();
  settings_ = ReadItemSettings();
  lineHeight_ = LineHeight();
  // With a line height of 22 and no logo the item is 88 pixels high; with the logo, a 480-pixel
  // screen gives 240 plus half the logo size.
  itemHeight_ = settings_.showLogo ? (ScreenHeight() + kLogoSize) / 2 : 4 * lineHeight_;
  rect.bottom = rect.top + itemHeight_;
  lastLaunch_ = ReadLastLaunch();
  if (settings_.showLogo) logo_ = LoadItemLogo();
  // No launcher thread runs yet, so this thread may reset the flag. The window is created without
  // WS_VISIBLE, and the first thread to find the system ready shows it.
  shown_ = false;
  return true;
}

win::LRESULT TodayItem::WindowProcedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  TodayItem* item = theItem.load();
  return item ? item->HandleMessage(window, message, wParam, lParam)
              : win::DefWindowProc(window, message, wParam, lParam);
}

win::LRESULT TodayItem::HandleMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  switch (message) {
    case win::WM_CREATE: win::SetWindowLong(window, win::GWL_USERDATA, 0); return 0;
    case win::WM_DESTROY: OnDestroy(); return 0;
    case win::WM_PAINT: OnPaint(window); return 0;
    // Claims the background is already erased, so drawing is left to OnPaint.
    case win::WM_ERASEBKGND: return 1;
    case win::WM_LBUTTONDOWN: OnTap(window); return 0;
    case WM_TODAYITEM_SHELLENDED: OnShellEnded(window); return 0;
    case WM_TODAYITEM_GETSTATE: return static_cast<win::LRESULT>(State());
    case WM_TODAYCUSTOM_QUERYREFRESHCACHE: return OnQueryRefreshCache(reinterpret_cast<TODAYLISTITEM*>(wParam));
    case WM_TODAYCUSTOM_RECEIVEDSELECTION:
      // Returning 0 declines the selection for keys other than up and down; 1 accepts it.
      if (wParam != VK_UP && wParam != VK_DOWN) return 0;
      win::SetWindowLong(window, win::GWL_USERDATA, win::GetWindowLong(window, win::GWL_USERDATA) | kSelectedBit);
      return 1;
    case WM_TODAYCUSTOM_LOSTSELECTION:
      win::SetWindowLong(window, win::GWL_USERDATA, win::GetWindowLong(window, win::GWL_USERDATA) & ~kSelectedBit);
      win::InvalidateRect(window, nullptr, false);
      return 0;
    default: return win::DefWindowProc(window, message, wParam, lParam);
  }
}

void TodayItem::OnDestroy() {
  // Cleared before the join, so a thread that has not yet checked it goes idle instead of starting
  // the shell.
  autoLaunch_ = false;
  StopLauncherThread();
  lastLaunch_ = 0;
  SaveLastLaunch(0);
  itemWindow_ = 0;
  canvas_ = nullptr;
  logo_.reset();
  SetState(TodayItemState::kIdle);
  // Released only after the join, since the thread waits on both events. With quit_ gone,
  // StartLauncherThread refuses to run.
  quit_.reset();
  d3dStart_.reset();
}

void TodayItem::OnPaint(win::HWND window) {
  win::PAINTSTRUCT paint{};
  // BeginPaint and EndPaint run even without a canvas: they validate the window, which would
  // otherwise keep receiving WM_PAINT.
  win::BeginPaint(window, &paint);
  if (ItemCanvas* canvas = canvas_.load()) {
    const bool selected = (win::GetWindowLong(window, win::GWL_USERDATA) & kSelectedBit) != 0;
    PaintTodayItem(PaintRequest{window, win::GetParent(window), State(), languageRow_, &settings_,
                                logo_ ? &*logo_ : nullptr, lineHeight_, selected},
                   *canvas);
  }
  win::EndPaint(window, &paint);
}

void TodayItem::OnTap(win::HWND window) {
  win::PostMessage(win::GetParent(window), TODAYM_TOOKSELECTION, window, 0);
  const TodayItemState state = State();
  // While the shell is launching or running a tap starts nothing. In the initial state it replaces
  // a thread that may still be waiting for readiness with one that skips the relaunch guard.
  if (state == TodayItemState::kInitial || state == TodayItemState::kIdle ||
      state == TodayItemState::kEndedUnexpectedly || state == TodayItemState::kFailed) {
    if (!StartLauncherThread(true)) SetState(TodayItemState::kFailed);
  }
  Redraw();
}

void TodayItem::OnShellEnded(win::HWND window) {
  StopLauncherThread();
  // Set after the old thread is joined and before the next one starts, so it overwrites no state
  // set by the new thread.
  SetState(TodayItemState::kEndedUnexpectedly);
  debugout::Write(u"[LumvikToday]: #### Lumvik terminated unexpectedly ###\n");
  if (!StartLauncherThread(false)) SetState(TodayItemState::kFailed);
  Redraw();
}

win::LRESULT TodayItem::OnQueryRefreshCache(TODAYLISTITEM* item) {
  if (!item || item->cyp == itemHeight_) return 0;
  item->cyp = itemHeight_;
  Redraw();
  return 1;
}

bool TodayItem::StartLauncherThread(bool byTap) {
  if (!quit_) return false;
  StopLauncherThread();
  // A stop request the last thread never saw must not end the next one.
  quit_->Reset();
  // Set here and not inside the thread: a stop that came before the thread's first step would
  // otherwise see false, send no quit signal and block in the join.
  launcherRunning_ = true;
  launcher_ = std::thread([this, byTap] {
    RunLauncher(byTap);
    launcherRunning_ = false;
  });
  return true;
}

// Blocks the caller until the thread reaches a wait that sees the quit signal, or ends by itself.
// It must not be called from the launcher thread, which would join itself.
void TodayItem::StopLauncherThread() {
  if (!launcher_.joinable()) return;
  if (launcherRunning_ && quit_) quit_->Set();
  launcher_.join();
}

void TodayItem::SetState(TodayItemState state) { state_.store(state); }

void TodayItem::Redraw() {
  // Both threads come here, so the handle is copied once: OnDestroy may clear the member between
  // the test and the call.
  if (const win::HWND window = itemWindow_) win::InvalidateRect(window, nullptr, true);
}

}  // namespace today
