// A gate a loopback server's handler waits at, so a test holds a response
// back until it opens the gate. Thread-safe; open it before the server goes.
#pragma once

#include <condition_variable>
#include <mutex>

namespace lumvik_test {

class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

}  // namespace lumvik_test
