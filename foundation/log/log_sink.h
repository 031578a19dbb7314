// Lumvik::Log::ILogSink: where log records go (debug output, a file, a remote trace).
//
// The log manager calls Write with its lock held, so a sink is never entered
// twice at once. Sinks are owned by whoever creates them, not by the manager.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"

namespace Lumvik::Log {

class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // `time` is the current UTC time as a file time (100 ns units since 1601).
  virtual void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) = 0;
};

}  // namespace Lumvik::Log
