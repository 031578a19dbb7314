// One log statement from a list of parts, written only when the logger is
// set and enabled for the level. Used by navigation, its requests and the
// dialogs, which log to the logger the application gives them. UI thread.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"

namespace Lumvik {

using LogPtr = boost::intrusive_ptr<Log::IScopedLog>;

template <class... Parts>
void LogLine(const LogPtr& log, std::int32_t level, const Parts&... parts) {
  if (!log || !log->IsEnabled(level)) return;
  const boost::intrusive_ptr<Log::LogStream> stream = log->CreateStream(level);
  (*stream << ... << parts);
}

}  // namespace Lumvik
