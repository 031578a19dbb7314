// Test face of the scheduler: the pending appointments of the current device root.
#pragma once

#include <optional>
#include <string>

#include "platform/locale/system_time.h"

namespace scheduler::testing {

// The pending appointment of `program` (compared without regard to case).
std::optional<winlocale::SYSTEMTIME> AppointmentOf(std::u16string_view program);

}  // namespace scheduler::testing
