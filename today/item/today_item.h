// The Today item that keeps the shell running: one per process, made when
// the item library is loaded and destroyed when it is unloaded.
//
// Its window lives on the Today screen's thread, which runs
// InitializeCustomItem and the window procedure. A launcher thread waits for
// the system to be ready, starts the shell (or finds it running), watches its
// process and the named events of other programs, and reports back only by
// redrawing the item and posting WM_USER to the item window, which then
// starts the next launcher thread. Only one launcher thread runs at a time.
// State shared by the two threads (state, windows, the launch time, whether
// the shell starts by itself) is atomic; the shell's process belongs to the launcher thread alone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "platform/events/event.h"
#include "platform/imaging/pixels.h"
#include "platform/library/library.h"
#include "platform/process/process_handle.h"
#include "platform/windows/types.h"
#include "today/common/item_canvas.h"
#include "today/common/today_screen.h"
#include "today/item/item_settings.h"
#include "today/item/item_state.h"

namespace today {

inline constexpr char16_t kItemWindowClass[] = u"F5AFB1F3-736E-40AB-8B19-343EF0C0FCA6";

// Posted by the launcher thread when the shell is gone; answered by starting anew.
inline constexpr win::UINT WM_TODAYITEM_SHELLENDED = win::WM_USER;
// Returns the item's state to any sender.
inline constexpr win::UINT WM_TODAYITEM_GETSTATE = win::WM_USER + 1;

inline constexpr char16_t kD3DStartEvent[] = u"QOR_Vmx_D3D_Start_Notification";
inline constexpr char16_t kRestartStartEvent[] = u"QOR_A9_RESTART_START";
inline constexpr char16_t kRestartReadyEvent[] = u"QOR_A9_RESTART_READY";
inline constexpr char16_t kRestartEndEvent[] = u"QOR_A9_RESTART_END";

struct LauncherTiming {
  std::chrono::milliseconds readinessPoll{200};
  std::chrono::milliseconds windowPoll{100};
  int windowPolls = 50;
  std::chrono::milliseconds closeWait{5000};
  std::chrono::milliseconds restartEndWait{10000};
};

struct TodayItemOptions {
  LauncherTiming timing;
  std::uint32_t languageId = 1033;  // the user interface language
};

class TodayItem {
 public:
  // Loading: clears the launch time, sets the key flags and registers the
  // item window class; Loaded() is false when the class could not be registered.
  explicit TodayItem(TodayItemOptions options = {});
  // Unloading: closes the shell when the item has been switched off.
  ~TodayItem();
  TodayItem(const TodayItem&) = delete;
  TodayItem& operator=(const TodayItem&) = delete;

  bool Loaded() const { return loaded_; }
  // The entry point: returns the item window (null when the record is null,
  // not enabled, or initialisation fails).
  win::HWND InitializeCustomItem(TODAYLISTITEM* item, win::HWND parent);

  TodayItemState State() const { return state_.load(); }
  win::HWND Window() const { return itemWindow_.load(); }
  int ItemHeight() const { return itemHeight_; }
  // Where the item paints from now on (null: nowhere); forgotten when the
  // item window goes. Not owned.
  void SetCanvas(ItemCanvas* canvas) { canvas_.store(canvas); }

 private:
  static win::LRESULT WindowProcedure(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  win::LRESULT HandleMessage(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
  void OnDestroy();
  void OnPaint(win::HWND window);
  void OnTap(win::HWND window);
  void OnShellEnded(win::HWND window);
  win::LRESULT OnQueryRefreshCache(TODAYLISTITEM* item);

  bool InitTodayItem(win::RECT& rect);
  bool StartLauncherThread(bool byTap);
  void StopLauncherThread();
  void SetState(TodayItemState state);
  void Redraw();

  // The launcher thread (today_item_launcher.cpp).
  void RunLauncher(bool byTap);
  bool WaitForSystemReady();
  bool WaitForNamedEvent(const char16_t* name);
  bool WaitOnQuit(std::chrono::milliseconds timeout);
  bool RunColdBootDemo();
  // Loads "LumvikDesktop" once and calls its "Initialize"; false when it cannot.
  bool InitializeDesktop();
  // Starts the shell and looks for its window; false when told to stop meanwhile.
  bool LaunchShell(bool byTap, std::optional<process::ProcessHandle>& shell);
  // Watches the shell's process; true when the shell is to be started again.
  bool WatchShell(process::ProcessHandle& shell);
  bool HandleRestartEvent();
  bool CloseShell(bool withProcess);

  TodayItemOptions options_;
  bool loaded_ = false;
  std::size_t languageRow_ = 0;
  ItemSettings settings_;
  int lineHeight_ = 0;
  std::optional<imaging::Pixels> logo_;  // item window's thread only
  int itemHeight_ = 0;
  bool shown_ = false;            // launcher thread only
  library::HMODULE desktop_ = 0;  // launcher threads only (one at a time)

  std::atomic<TodayItemState> state_{TodayItemState::kInitial};
  std::atomic<win::HWND> itemWindow_{0};
  std::atomic<win::HWND> shellWindow_{0};
  std::atomic<std::uint64_t> lastLaunch_{0};
  std::atomic<bool> autoLaunch_{true};
  std::atomic<ItemCanvas*> canvas_{nullptr};

  std::unique_ptr<events::Event> quit_;
  std::unique_ptr<events::Event> d3dStart_;
  std::unique_ptr<events::Event> restartStart_;
  std::unique_ptr<events::Event> restartReady_;
  std::unique_ptr<events::Event> restartEnd_;

  std::thread launcher_;
  std::atomic<bool> launcherRunning_{false};
};

}  // namespace today
