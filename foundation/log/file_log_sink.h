// Lumvik::Log::FileLogSink: writes each record to a UTF-16LE file as
// "name - message\r\n", at once and without a byte-order mark.
//
// The path is a device path; it is mapped under the device root and a path
// that would leave it is refused. The file and every folder on the way are
// opened without following symbolic links, and only a regular file is used:
// a link, a pipe or a device is refused. The registry's own files are never
// written. A new file is readable by its user only; an existing one is emptied.
// A file that is refused or cannot be created leaves the sink silent.
#pragma once

#include "foundation/log/log_sink.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::Log {

class FileLogSink final : public ILogSink {
 public:
  explicit FileLogSink(BString devicePath);
  FileLogSink(const FileLogSink&) = delete;
  FileLogSink& operator=(const FileLogSink&) = delete;

  bool IsOpen() const noexcept { return m_File.Valid(); }
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;

 private:
  posix::FileDescriptor m_File;
};

}  // namespace Lumvik::Log
