// A fresh device root in /tmp for each test of the weather data, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/device/device_path.h"

class ScratchRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-weather-XXXXXX";
    root_ = ::mkdtemp(pattern);
    device::SetRoot(root_);
  }
  void TearDown() override {
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  std::u16string File(const char* name) const { return (root_ / name).u16string(); }

  std::filesystem::path root_;
};
