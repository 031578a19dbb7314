// Lumvik::Log::DebugOutputSink: writes each record to the debug output as
// "name - message", with a line end unless the message already ends in one.
#pragma once

#include "foundation/log/log_sink.h"

namespace Lumvik::Log {

class DebugOutputSink final : public ILogSink {
 public:
  void Write(std::uint64_t time, std::int32_t level, BString loggerName, BString message) override;
};

}  // namespace Lumvik::Log
