// The Today screen's thread for tests of the Today item: the boot signs, a
// parent window and the item, with a message loop until the host is destroyed.
// The item lives on the host's thread; tests read its state from their own.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/process/test_control.h"
#include "platform/windows/queue.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "today/common/today_screen.h"
#include "today/host/boot_readiness.h"
#include "today/item/today_item.h"

namespace today_test {

// Long enough for a cold shell start on a busy machine.
inline constexpr std::chrono::seconds kShellTimeout{90};

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = kShellTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// How often the shell's program was started since the last process::testing::Reset.
inline int ShellLaunches() {
  int count = 0;
  for (const auto& launch : process::testing::Launches()) count += launch.program == "\\windows\\lumvik.exe";
  return count;
}

class ItemHost {
 public:
  explicit ItemHost(today::TodayItemOptions options) {
    std::promise<void> ready;
    thread_ = std::thread([this, options = std::move(options), &ready]() mutable {
      today::BootReadiness readiness;
      win::testing::StandInWindow screen(today::kTodayScreenClass);
      today::TodayItem item(std::move(options));
      item_ = &item;
      today::TODAYLISTITEM record{1, 0};
      window_ = item.InitializeCustomItem(&record, screen.Handle());
      threadId_ = win::GetCurrentThreadId();
      ready.set_value();
      win::MSG message{};
      while (win::GetMessage(&message, 0, 0, 0)) win::DispatchMessage(&message);
      if (window_) win::DestroyWindow(window_);
      item_ = nullptr;
    });
    ready.get_future().wait();
  }
  ~ItemHost() {
    win::PostThreadMessage(threadId_, win::WM_QUIT, 0, 0);
    thread_.join();
  }
  ItemHost(const ItemHost&) = delete;
  ItemHost& operator=(const ItemHost&) = delete;

  bool Initialized() const { return window_ != 0; }
  win::HWND Window() const { return window_; }
  today::TodayItemState State() const { return item_->State(); }
  int ItemHeight() const { return item_->ItemHeight(); }
  bool WaitForState(today::TodayItemState state, std::chrono::seconds limit = kShellTimeout) const {
    return WaitUntil([&] { return State() == state; }, limit);
  }
  void Tap() const { win::PostMessage(window_, win::WM_LBUTTONDOWN, 0, 0); }

 private:
  std::thread thread_;
  today::TodayItem* item_ = nullptr;
  win::HWND window_ = 0;
  win::DWORD threadId_ = 0;
};

}  // namespace today_test
