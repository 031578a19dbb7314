/*
 * Hosts one item from a shared library inside the Today screen's window. The static window
 * procedure finds its object through a global pointer, so one screen at a time can be served. The
 * constructor does not load the item; ReloadItems does, called directly or by the settings-change
 * message. Loading opens the library, lets it create its window and then hands it the canvas;
 * unloading destroys that window before the library is closed.
 */
#include "today/host/today_screen_window.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

#include "platform/registry/registry.h"
#include "platform/windows/metrics.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "today/common/today_places.h"
#include "today/common/today_screen.h"

namespace today {

namespace {

std::atomic<TodayScreenWindow*> theScreen{nullptr};

// A value that is missing or cannot be read counts as switched off.
bool ItemEnabled() {
  std::uint32_t enabled = 0;
  return winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, kOurItemKey, kEnabledValue, &enabled) == winreg::S_OK &&
         enabled != 0;
}

// An existing key is left as it is, so an item the user switched off stays off at the next start.
void RegisterItemOnce() {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, kOurItemKey, 0, winreg::KEY_READ, &key) ==
      winreg::ERROR_SUCCESS) {
    winreg::RegCloseKey(key);
    return;
  }
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, kOurItemKey, kEnabledValue, 1);
}

}  // namespace

TodayScreenWindow::TodayScreenWindow(std::string itemLibrary, ScreenPicture* picture)
    : itemLibrary_(std::move(itemLibrary)), picture_(picture) {
  RegisterItemOnce();
  win::WNDCLASS screenClass{};
  screenClass.lpfnWndProc = &TodayScreenWindow::Procedure;
  screenClass.lpszClassName = kTodayScreenClass;
  win::RegisterClass(&screenClass);
  // Set before the window is created, so messages that arrive during creation already find the
  // screen.
  theScreen.store(this);
  window_ =
      win::CreateWindow(kTodayScreenClass, u"Today", win::WS_VISIBLE, 0, 0, win::GetSystemMetrics(win::SM_CXSCREEN),
                        win::GetSystemMetrics(win::SM_CYSCREEN), 0, 0, nullptr, nullptr);
}

TodayScreenWindow::~TodayScreenWindow() {
  UnloadItem();
  // WM_CLOSE may have destroyed the window already. The window must be gone before its class can
  // be unregistered.
  if (window_ && win::IsWindow(window_)) win::DestroyWindow(window_);
  theScreen.store(nullptr);
  win::UnregisterClass(kTodayScreenClass, nullptr);
}

void TodayScreenWindow::ReloadItems() {
  if (ItemEnabled()) {
    LoadItem();
    return;
  }
  // Remembered before unloading clears it: the empty screen is only drawn, and its file written,
  // when an item really went away.
  const bool wasLoaded = library_ != nullptr;
  UnloadItem();
  if (wasLoaded && picture_) picture_->ShowEmpty();
}

void TodayScreenWindow::LoadItem() {
  if (library_) return;
  // RTLD_NOW makes an unresolved symbol fail here, where it is reported, and not at some later
  // call.
  library_ = ::dlopen(itemLibrary_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    std::fprintf(stderr, "Today: cannot load %s: %s\n", itemLibrary_.c_str(), ::dlerror());
    return;
  }
  const auto initialize =
      reinterpret_cast<InitializeCustomItemFunction>(::dlsym(library_, kInitializeCustomItemExport));
  TODAYLISTITEM item{1, 0};
  itemWindow_ = initialize ? initialize(&item, window_) : 0;
  // A missing export and a refused initialisation end alike: the library is closed again, so a
  // later reload can retry.
  if (!itemWindow_) {
    UnloadItem();
    return;
  }
  const auto setCanvas = reinterpret_cast<SetCustomItemCanvasFunction>(::dlsym(library_, kSetCustomItemCanvasExport));
  if (!picture_ || !setCanvas) return;
  win::RECT area{};
  win::GetClientRect(itemWindow_, &area);
  // The area goes first, since the picture drops everything drawn outside it and it may still be
  // empty.
  picture_->SetItemArea(area);
  setCanvas(picture_);
}

void TodayScreenWindow::UnloadItem() {
  // Each step checks and clears its own handle, so a second call, as when the destructor follows
  // WM_CLOSE, does nothing.
  if (itemWindow_ && win::IsWindow(itemWindow_)) win::DestroyWindow(itemWindow_);
  itemWindow_ = 0;
  if (library_) ::dlclose(library_);
  library_ = nullptr;
}

win::LRESULT TodayScreenWindow::Procedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
  TodayScreenWindow* screen = theScreen.load();
  switch (message) {
    case win::WM_WININICHANGE:
      if (screen && wParam == kReloadTodayItems) screen->ReloadItems();
      return 0;
    case TODAYM_DRAWWATERMARK: return 0;  // no watermark: the item fills its own background
    case TODAYM_GETCOLOR: return 0;       // black text on the white window colour
    case win::WM_CLOSE:
      if (screen) screen->UnloadItem();
      win::DestroyWindow(window);
      return 0;
    case win::WM_DESTROY: win::PostQuitMessage(0); return 0;
    default: return win::DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace today
