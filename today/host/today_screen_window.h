// The Today screen's window (class "DesktopExplorerWindow") and the one item
// it hosts: the item library is loaded when its registration under HKLM
// "Software\Microsoft\Today\Items\Vintrel 3D" has a non-zero "Enabled", and
// unloaded when it has not; WM_WININICHANGE with 0xF2 (from any process)
// checks again. The window answers the item's watermark and colour
// questions; WM_CLOSE unloads the item and ends the thread's message loop.
// Given the screen's picture, the window hands it to each item it loads as
// its canvas, and shows the screen empty when the item is switched off.
// Lives on one thread, which must run a message loop.
#pragma once

#include <string>

#include "platform/windows/types.h"
#include "today/host/screen_picture.h"

namespace today {

class TodayScreenWindow {
 public:
  // Registers the item (enabled) when it has no registration yet.
  // `picture` (not owned, may be null) must outlive the window.
  explicit TodayScreenWindow(std::string itemLibrary, ScreenPicture* picture = nullptr);
  ~TodayScreenWindow();
  TodayScreenWindow(const TodayScreenWindow&) = delete;
  TodayScreenWindow& operator=(const TodayScreenWindow&) = delete;

  win::HWND Handle() const { return window_; }
  // 0 while no item is loaded.
  win::HWND ItemWindow() const { return itemWindow_; }
  // Loads or unloads the item to match its "Enabled".
  void ReloadItems();

 private:
  static win::LRESULT Procedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  void LoadItem();
  void UnloadItem();

  std::string itemLibrary_;
  ScreenPicture* picture_;
  win::HWND window_ = 0;
  void* library_ = nullptr;
  win::HWND itemWindow_ = 0;
};

}  // namespace today
