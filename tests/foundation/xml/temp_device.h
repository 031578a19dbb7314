// A fresh device root for each test, with helpers that write files into it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

#include "platform/text/utf.h"
#include "tests/support/device_root.h"

class TempDevice : public lumvik_test::DeviceRootTest {
 protected:
  enum class Mark { LittleEndian, None, Swapped };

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
};
