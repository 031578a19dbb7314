// What the task and loader tests share: a main Dispatcher on the test thread,
// a device root of their own with pictures written into it, and counted
// objects held the way scripts hold them (one reference).
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/script/intrusive.h"
#include "platform/imaging/codecs.h"
#include "services/io/async_task.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/support/device_root.h"
#include "tests/support/ui_thread.h"

namespace launcher_test {

// One reference held for the test, like a script's.
template <class T>
class Held {
 public:
  Held() : object_(new T) { IntrusiveAddRef(object_); }
  ~Held() { IntrusiveRelease(object_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  T* get() const { return object_; }

 private:
  T* object_;
};

struct OnCompleteRecord {
  void OnComplete(Lumvik::IO::AsyncTask* task, bool result) {
    ++count;
    lastTask = task;
    lastResult = result;
    onUiThread = std::this_thread::get_id() == uiThread;
  }
  int count = 0;
  Lumvik::IO::AsyncTask* lastTask = nullptr;
  bool lastResult = false;
  bool onUiThread = false;
  std::thread::id uiThread = std::this_thread::get_id();
};

class PictureRootTest : public lumvik_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(root_ / "pictures");
  }

  // Writes a PNG gradient under pictures/ and gives its device path.
  std::u16string Picture(const std::string& name, std::uint32_t width, std::uint32_t height) {
    imaging_test::WriteFile(root_ / "pictures" / name, imaging_test::Encoded(imaging::codecs::Container::Png,
                                                                             imaging_test::Gradient(width, height)));
    return u"\\pictures\\" + std::u16string(name.begin(), name.end());
  }

  MainDispatcher ui;
};

}  // namespace launcher_test
