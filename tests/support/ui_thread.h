// The test thread as the UI thread: a main Dispatcher registered for the test,
// bounded waits for calls that other threads post to it, and a handler that
// counts its firings and where they ran.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "foundation/dispatch/dispatcher.h"

class MainDispatcher {
 public:
  MainDispatcher() { Dispatcher::Register(&dispatcher_); }
  ~MainDispatcher() { Dispatcher::Unregister(); }

  // Waits (up to five seconds) until some thread has posted a call; runs nothing.
  bool WaitForPost() {
    return WaitUntil([this] { return dispatcher_.HasPending(); });
  }
  // Runs posted calls as the UI thread would until `done` holds (up to five seconds).
  bool RunUntil(const std::function<bool()>& done) {
    return WaitUntil(done, [this] { dispatcher_.DispatchAll(); });
  }
  // Runs what is pending now.
  void RunPending() { dispatcher_.DispatchAll(); }
  Dispatcher& Get() { return dispatcher_; }

  // Repeats `step` until `done` holds (up to five seconds).
  static bool WaitUntil(
      const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      step();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

 private:
  Dispatcher dispatcher_;
};

// Connect with event.ConnectMember(&handler, &FiringCounter::OnChanged).
struct FiringCounter {
  void OnChanged() {
    ++count;
    thread = std::this_thread::get_id();
    if (onFire) onFire();
  }
  int count = 0;
  std::thread::id thread;
  std::function<void()> onFire;
};
