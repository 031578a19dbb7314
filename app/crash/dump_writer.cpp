/*
 * Builds one line at a time in a fixed buffer; the number formats fill a small local array from
 * its end and pass it to Text, the one place that appends. Only EndLine touches the descriptor, so
 * a writer without a file can still format names.
 */
#include "app/crash/dump_writer.h"

#include <cstring>

#include "platform/posix/file_descriptor.h"

namespace Lumvik::Crash {

DumpWriter& DumpWriter::Text(std::string_view text) {
  // used_ never exceeds the capacity, so this cannot wrap.
  const std::size_t room = kLineCapacity - used_;
  const std::size_t taken = text.size() < room ? text.size() : room;
  std::memcpy(line_ + used_, text.data(), taken);
  used_ += taken;
  return *this;
}

DumpWriter& DumpWriter::LowerHexDigits(std::uint64_t value, int digits) {
  // At most 16 digits fit.
  char buffer[16];
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  return Text(std::string_view(buffer, static_cast<std::size_t>(digits)));
}

DumpWriter& DumpWriter::Hex(std::uint64_t value) {
  char buffer[16];
  int length = 0;
  do {
    buffer[15 - length++] = "0123456789ABCDEF"[value & 0xF];
    // Hex(0x1F) gives 0x0000001F; wider values print in full.
    value >>= 4;
  } while (value != 0 || length < 8);
  Text("0x");
  return Text(std::string_view(buffer + 16 - length, static_cast<std::size_t>(length)));
}

DumpWriter& DumpWriter::Unsigned(std::uint64_t value) {
  char buffer[20];
  int length = 0;
  do {
    buffer[19 - length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return Text(std::string_view(buffer + 20 - length, static_cast<std::size_t>(length)));
}

DumpWriter& DumpWriter::Padded(std::uint64_t value, int width) {
  int digits = 1;
  for (std::uint64_t rest = value / 10; rest != 0; rest /= 10) ++digits;
  for (; digits < width; ++digits) Char('0');
  return Unsigned(value);
}

DumpWriter& DumpWriter::Decimal(std::int64_t value) {
  if (value >= 0) return Unsigned(static_cast<std::uint64_t>(value));
  Char('-');
  // Negated as unsigned, because the lowest int64 has no positive counterpart.
  return Unsigned(~static_cast<std::uint64_t>(value) + 1);
}

void DumpWriter::EndLine() {
  // A full line loses its last two characters to the line end.
  used_ = used_ > kLineCapacity - 2 ? kLineCapacity - 2 : used_;
  line_[used_++] = '\r';
  line_[used_++] = '\n';
  if (!posix::WriteAll(fd_, line_, used_)) failed_ = true;
  used_ = 0;
}

}  // namespace Lumvik::Crash
