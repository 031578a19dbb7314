// Setting the device's system time (UTC).
//
// Production face. The shell never moves the machine's clock: a valid time is
// accepted and kept as the last time set (the clock itself, sysclock, stays as
// it is); an invalid record is refused. Thread-safe.
#pragma once

#include <optional>

#include "platform/locale/system_time.h"

namespace systemtime {

// True when the record names a valid time.
bool SetSystemTime(const winlocale::SYSTEMTIME* time);

// The time last accepted by SetSystemTime in this process, if any.
std::optional<winlocale::SYSTEMTIME> LastTimeSet();

}  // namespace systemtime
