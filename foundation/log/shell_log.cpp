#include "foundation/log/shell_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include "foundation/log/log_manager.h"
#include "platform/debug/problem_report.h"
#include "platform/text/utf.h"

namespace Lumvik::Log {

namespace {

constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ull;
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10000000ull;
constexpr std::uint64_t kFileTimeUnitsPerMillisecond = 10000ull;
constexpr const char* kLevelNames[] = {"debug", "info", "warning", "error"};

const char* LevelName(std::int32_t level) {
  if (level < 0) return kLevelNames[0];
  if (level >= static_cast<std::int32_t>(std::size(kLevelNames))) return kLevelNames[std::size(kLevelNames) - 1];
  return kLevelNames[level];
}

// "2026-12-18 02:50:01.123" of a file time.
std::string Stamp(std::uint64_t time) {
  const std::uint64_t sinceEpoch = time > kFileTimeOfUnixEpoch ? time - kFileTimeOfUnixEpoch : 0;
  const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / kFileTimeUnitsPerSecond);
  const unsigned milliseconds =
      static_cast<unsigned>((sinceEpoch % kFileTimeUnitsPerSecond) / kFileTimeUnitsPerMillisecond);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &parts);
  std::snprintf(text + length, sizeof(text) - length, ".%03u", milliseconds);
  return text;
}

// The message without its line end (the sink adds one).
std::string MessageText(const BString& message) {
  std::string text = text::Utf16ToUtf8(message.view());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path ShellLogPath() {
  std::filesystem::path state;
  if (const char* given = std::getenv("XDG_STATE_HOME"); given && *given == '/') {
    state = given;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return state / "lumvik" / "lumvik.log";
}

ShellLogFile::ShellLogFile(std::filesystem::path path, std::uint64_t limit) : m_Path(std::move(path)), m_Limit(limit) {
  if (m_Path.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(m_Path.parent_path(), error);
  ::chmod(m_Path.parent_path().c_str(), 0700);
  Open();
}

void ShellLogFile::Open() {
  m_File = posix::FileDescriptor(
      ::open(m_Path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  struct stat status {};
  if (!m_File.Valid() || ::fstat(m_File.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    m_File = posix::FileDescriptor();
    return;
  }
  m_Size = static_cast<std::uint64_t>(status.st_size);
  if (m_Size >= m_Limit) Rotate();
}

void ShellLogFile::Rotate() {
  std::filesystem::path older = m_Path;
  older += ".1";
  if (::rename(m_Path.c_str(), older.c_str()) != 0) return;  // keeps writing to the one file
  Open();
}

void ShellLogFile::Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) {
  if (!m_File.Valid()) return;
  const std::string line = Stamp(time) + " " + LevelName(level) + " " + text::Utf16ToUtf8(loggerName.view()) + " - " +
                           MessageText(message) + "\n";
  if (posix::WriteAll(m_File.Get(), line.data(), line.size())) m_Size += line.size();
  if (m_Size >= m_Limit) Rotate();
}

void StandardErrorSink::Write(std::uint64_t, std::int32_t, BString loggerName, BString message) {
  const std::string line = text::Utf16ToUtf8(loggerName.view()) + " - " + MessageText(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

ProblemReportsToLog::ProblemReportsToLog(LogManager& manager) {
  debugout::SetProblemSink([&manager](debugout::ProblemLevel level, std::string_view source, std::string_view message) {
    manager.Write(static_cast<std::int32_t>(level), __UTF8ToBString(source.data(), source.size()),
                  __UTF8ToBString(message.data(), message.size()));
  });
}

ProblemReportsToLog::~ProblemReportsToLog() { debugout::SetProblemSink({}); }

}  // namespace Lumvik::Log
