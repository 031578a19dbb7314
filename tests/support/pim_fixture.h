// A fresh device root for each test of the contacts store: an empty store
// file is made on first use, and the store is forgotten again afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/device/device_path.h"
#include "platform/pim/test_control.h"

class PimRootFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-pim-XXXXXX";
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
    pim::testing::TestControl::Reopen();
  }
  void TearDown() override {
    pim::testing::TestControl::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
};
