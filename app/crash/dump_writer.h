// DumpWriter: writes the crash dump's text lines to a file descriptor
// without allocating, locking or calling stdio, so it may run in a signal
// handler.
//
// A line is built in a fixed buffer (text beyond it is cut) and written with
// its carriage return and line feed by EndLine. Failed writes are remembered.
// One writer per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Lumvik::Crash {

class DumpWriter {
 public:
  static constexpr std::size_t kLineCapacity = 4608;

  explicit DumpWriter(int fd) : fd_(fd) {}
  DumpWriter(const DumpWriter&) = delete;
  DumpWriter& operator=(const DumpWriter&) = delete;

  DumpWriter& Text(std::string_view text);
  DumpWriter& Char(char unit) { return Text(std::string_view(&unit, 1)); }
  // "0x" and upper-case digits, at least eight.
  DumpWriter& Hex(std::uint64_t value);
  // Lower-case digits, exactly `digits` of them (the lowest).
  DumpWriter& LowerHexDigits(std::uint64_t value, int digits);
  DumpWriter& Decimal(std::int64_t value);
  DumpWriter& Unsigned(std::uint64_t value);
  // Decimal digits with leading zeros up to `width`.
  DumpWriter& Padded(std::uint64_t value, int width);

  // The line built so far, without its end.
  std::string_view Line() const { return {line_, used_}; }
  // Writes the line with "\r\n" and starts a new one.
  void EndLine();
  bool Failed() const { return failed_; }

 private:
  int fd_;
  char line_[kLineCapacity];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace Lumvik::Crash
