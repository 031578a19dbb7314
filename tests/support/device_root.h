// A fresh device root in a temporary folder for each test, removed afterwards.
// Tests that need more in the root derive, call SetUp first and add to root_.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/device/device_path.h"

namespace lumvik_test {

class DeviceRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvik-device-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    device::SetRoot(root_);
  }
  void TearDown() override {
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  // A file in the root, as the device's own paths name it.
  std::u16string File(const char* name) const { return (root_ / name).u16string(); }

  std::filesystem::path root_;
};

}  // namespace lumvik_test
