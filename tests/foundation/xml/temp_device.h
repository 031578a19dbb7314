// A fresh device root in a temporary folder for each test, with helpers
// that write files into it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/device/device_path.h"
#include "platform/text/utf.h"

class TempDevice : public ::testing::Test {
 protected:
  enum class Mark { LittleEndian, None, Swapped };

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvik-device-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    device::SetRoot(root_);
  }
  void TearDown() override {
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  void WriteBytes(const std::string& name, std::string_view bytes) {
    std::ofstream(root_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // `utf8` as UTF-16 little-endian, with or without a byte-order mark.
  void WriteUtf16(const std::string& name, std::string_view utf8, Mark mark = Mark::LittleEndian) {
    std::string bytes;
    if (mark == Mark::LittleEndian) bytes += "\xFF\xFE";
    if (mark == Mark::Swapped) bytes += "\xFE\xFF";
    for (char16_t unit : text::Utf8ToUtf16(utf8)) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    WriteBytes(name, bytes);
  }

  std::filesystem::path root_;
};
