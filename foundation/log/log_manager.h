// Lumvik::Log::LogManager: the sink list, its filters and the lock of logging.
//
// Each entry is a sink (not owned), a minimum level and a logger-name filter
// (empty: every logger; otherwise the exact, case-sensitive name). A record of
// (name, level) goes to every entry, in the order of adding, whose level is at
// most the record's and whose filter accepts the name.
//
// One recursive lock guards the list and serialises statements: a LogStream
// holds it from creation to its end, so statements of other threads wait while
// a statement on the same thread may nest. Any thread may log.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/log_sink.h"
#include "foundation/string/bstring.h"

namespace Lumvik::Log {

class IScopedLog;
class LogStream;

class LogManager {
 public:
  LogManager() = default;
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  // A new logger of that name.
  boost::intrusive_ptr<IScopedLog> GetScopedLog(BString name);

  // A null sink is ignored; a sink may be added more than once.
  void AddSink(ILogSink* sink, std::int32_t level, BString filter);
  // Removes every entry of the sink.
  void RemoveSink(ILogSink* sink);

  bool IsEnabled(std::int32_t level, const BString& loggerName);
  // Delivers one record to every accepting sink. Credentials in locations
  // ("scheme://user:password@host") are masked first.
  void Write(std::int32_t level, const BString& loggerName, const BString& message);
  // A new statement, holding the lock until it ends.
  boost::intrusive_ptr<LogStream> CreateStream(std::int32_t level, const BString& loggerName);

 private:
  friend class LogStream;

  struct Entry {
    ILogSink* sink;
    std::int32_t level;
    BString filter;
  };
  static bool Accepts(const Entry& entry, std::int32_t level, const BString& loggerName);

  std::recursive_mutex m_Lock;
  std::vector<Entry> m_Sinks;  // guarded by m_Lock
};

}  // namespace Lumvik::Log
