// Lumvik::Log::FileLogSink: writes each record to a UTF-16LE file as
// "name - message\r\n", at once and without a byte-order mark.
//
// The path is a device path; it is mapped under the device root and a path
// that would leave it is refused. An existing file is emptied. A file that
// cannot be created leaves the sink silent.
#pragma once

#include "foundation/log/log_sink.h"

namespace Lumvik::Log {

class FileLogSink final : public ILogSink {
 public:
  explicit FileLogSink(BString devicePath);
  ~FileLogSink() override;
  FileLogSink(const FileLogSink&) = delete;
  FileLogSink& operator=(const FileLogSink&) = delete;

  bool IsOpen() const noexcept { return m_File >= 0; }
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;

 private:
  int m_File = -1;
};

}  // namespace Lumvik::Log
