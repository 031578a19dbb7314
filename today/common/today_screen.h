// The Today screen's side of the item interface: the item record it passes
// to InitializeCustomItem, the messages between the screen (the item
// window's parent) and an item, and the "reload your items" notification.
//
// The Today screen's window has the class "DesktopExplorerWindow". Loaded
// items are child windows of it.
#pragma once

#include <cstdint>

#include "platform/windows/messages.h"
#include "platform/windows/types.h"
#include "today/common/item_canvas.h"

namespace today {

inline constexpr char16_t kTodayScreenClass[] = u"DesktopExplorerWindow";

// The part of the Today screen's item record an item uses.
struct TODAYLISTITEM {
  std::int32_t fEnabled = 0;  // non-zero: the item is switched on
  std::int32_t cyp = 0;       // the item's height in pixels, set by the item
};

// The item's entry point, exported by name from the item library.
using InitializeCustomItemFunction = win::HWND (*)(TODAYLISTITEM* item, win::HWND parent);
inline constexpr char kInitializeCustomItemExport[] = "InitializeCustomItem";
// Where the item paints from now on (null: nowhere); the screen keeps the
// canvas alive until it unloads the library. Exported by name as well.
using SetCustomItemCanvasFunction = void (*)(ItemCanvas* canvas);
inline constexpr char kSetCustomItemCanvasExport[] = "SetCustomItemCanvas";

// Item -> screen.
inline constexpr win::UINT TODAYM_GETCOLOR = win::WM_USER + 100;
inline constexpr win::UINT TODAYM_DRAWWATERMARK = win::WM_USER + 101;
inline constexpr win::UINT TODAYM_TOOKSELECTION = win::WM_USER + 102;
inline constexpr win::WPARAM TODAYCOLOR_TEXT = 0x10000004;
inline constexpr win::WPARAM TODAYCOLOR_HIGHLIGHTEDTEXT = 0x10000023;

// Screen -> item.
inline constexpr win::UINT WM_TODAYCUSTOM_QUERYREFRESHCACHE = win::WM_USER + 243;
inline constexpr win::UINT WM_TODAYCUSTOM_RECEIVEDSELECTION = win::WM_USER + 244;
inline constexpr win::UINT WM_TODAYCUSTOM_LOSTSELECTION = win::WM_USER + 245;

// TODAYM_DRAWWATERMARK's lParam.
struct TODAYDRAWWATERMARKINFO {
  void* hdc = nullptr;
  win::RECT rc{};
  win::HWND hwnd = 0;
};

// WM_WININICHANGE's wParam that makes the Today screen reload its items.
inline constexpr win::WPARAM kReloadTodayItems = 0xF2;

enum class NotifyDelivery { kPost, kSend };

// WM_WININICHANGE with kReloadTodayItems to every top-level window of this
// process and to the Today screen when it runs in another process.
void NotifyTodayItemsChanged(NotifyDelivery delivery);

}  // namespace today
