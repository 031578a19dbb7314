// The debug-output and file sinks and the two print functions.

#include <fcntl.h>
#include <unistd.h>

#include "foundation/log/debug_output_sink.h"
#include "foundation/log/debug_printf.h"
#include "foundation/log/file_log_sink.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::Log {

void DebugOutputSink::Write(std::uint64_t, std::int32_t, BString loggerName, BString message) {
  std::u16string_view text = message.view();
  bool hasLineEnd = !text.empty() && text.back() == u'\n';
  debugout::Write(formatting::Format(hasLineEnd ? u"%s - %s" : u"%s - %s\n", loggerName, message));
}

FileLogSink::FileLogSink(BString devicePath) {
  auto path = device::MapPath(devicePath.view());
  if (!path) return;
  m_File = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

FileLogSink::~FileLogSink() {
  if (m_File >= 0) ::close(m_File);
}

void FileLogSink::Write(std::uint64_t, std::int32_t, BString loggerName, BString message) {
  if (m_File < 0) return;
  std::u16string line = formatting::Format(u"%s - %s\r\n", loggerName, message);
  posix::WriteAll(m_File, line.data(), line.size() * sizeof(char16_t));  // UTF-16LE on this platform
}

void DebugPrintList(DebugChannel, const char16_t* format, std::span<const formatting::Argument> arguments) {
  constexpr std::size_t kBufferUnits = 256;
  constexpr std::size_t kTextUnits = kBufferUnits - 3;  // room for "\r\n" and the terminator
  char16_t buffer[kBufferUnits];
  std::size_t length = formatting::FormatInto(buffer, kTextUnits, format ? format : u"", arguments);
  length = std::min(length, kTextUnits);
  buffer[length++] = u'\r';
  buffer[length++] = u'\n';
  // The kernel's debug print and the debug output are one stream here.
  debugout::Write(std::u16string_view(buffer, length));
}

}  // namespace Lumvik::Log
