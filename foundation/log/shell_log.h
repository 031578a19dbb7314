// The shell's own log and its warnings on stderr.
//
// ShellLogFile writes each record to a UTF-8 text file as
// "<UTC date and time> <level> <logger> - <message>", one line a record (the
// levels 0 to 3 are named debug, info, warning and error). The file lives at
// ShellLogPath(): $XDG_STATE_HOME/lumvik/lumvik.log, else
// ~/.local/state/lumvik/lumvik.log. Records are appended; once the file has
// grown past its limit it becomes lumvik.log.1 (replacing the older one) and a
// new file begins. The folder is made for its user only (0700) and the file
// is opened without following a symbolic link, readable by its user only. A
// file that cannot be opened leaves the sink silent.
//
// StandardErrorSink writes "<logger> - <message>" lines to stderr; the shell
// adds it for warnings and errors.
//
// Both are written under the log manager's lock (log_sink.h).
//
// ProblemReportsToLog: while alive, the problem reports of code without a
// logger (platform/debug/problem_report.h) are also written to the manager
// as records of their level, under their source's name. One at a time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "foundation/log/log_sink.h"
#include "platform/posix/file_descriptor.h"

namespace Lumvik::Log {

inline constexpr std::int32_t kWarningLevel = 2;
inline constexpr std::uint64_t kShellLogLimit = 4 * 1024 * 1024;

// Where the shell's log is kept; empty when neither variable gives a home.
std::filesystem::path ShellLogPath();

class ShellLogFile final : public ILogSink {
 public:
  ShellLogFile(std::filesystem::path path, std::uint64_t limit);
  ShellLogFile(const ShellLogFile&) = delete;
  ShellLogFile& operator=(const ShellLogFile&) = delete;

  bool IsOpen() const noexcept { return m_File.Valid(); }
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;

 private:
  void Open();
  void Rotate();

  std::filesystem::path m_Path;
  std::uint64_t m_Limit;
  std::uint64_t m_Size = 0;
  posix::FileDescriptor m_File;
};

class StandardErrorSink final : public ILogSink {
 public:
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;
};

class LogManager;

class ProblemReportsToLog {
 public:
  explicit ProblemReportsToLog(LogManager& manager);
  ~ProblemReportsToLog();
  ProblemReportsToLog(const ProblemReportsToLog&) = delete;
  ProblemReportsToLog& operator=(const ProblemReportsToLog&) = delete;
};

}  // namespace Lumvik::Log
