// A fresh registry in a temporary device root for each test, and a way to run
// lumvik-reg as a second process against it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"

class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-registry-XXXXXX";
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
    winreg::testing::Reopen();
  }
  void TearDown() override {
    winreg::testing::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  // Runs lumvik-reg on this test's device root; returns its exit status and,
  // when `errors` or `output` is given, what it wrote on stderr or stdout.
  int RunTool(std::initializer_list<std::string> arguments, std::string* errors = nullptr,
              std::string* output = nullptr) const;

  // Writes a sentinel value and waits (a few seconds at most) for its change
  // notification. The notifier handles changes in the order they were written,
  // so when this returns true every watch has seen every earlier change: a
  // test can then check that a change had no effect without sleeping.
  bool AwaitEarlierNotifications();

  std::filesystem::path root_;
  std::uint32_t sentinel_ = 0;
};

// Counts notification callbacks and lets a test wait for them.
class CallbackCounter {
 public:
  static void Callback(winreg::HREGNOTIFY, std::uintptr_t self, const void* data, std::uint32_t size) {
    auto* counter = reinterpret_cast<CallbackCounter*>(self);
    std::lock_guard<std::mutex> guard(counter->lock_);
    ++counter->count_;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    counter->written_.emplace_back(bytes, bytes + (data ? size : 0));
    counter->changed_.notify_all();
  }
  // True when at least `count` callbacks arrived within a few seconds.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(5), [&] { return count_ >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }
  // The data each callback carried, in order.
  std::vector<std::vector<std::uint8_t>> Written() {
    std::lock_guard<std::mutex> guard(lock_);
    return written_;
  }
  std::uintptr_t UserData() { return reinterpret_cast<std::uintptr_t>(this); }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int count_ = 0;
  std::vector<std::vector<std::uint8_t>> written_;
};
