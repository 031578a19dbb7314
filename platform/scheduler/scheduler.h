// The scheduler's run-at-time: "start program P at local time T", one
// appointment per program, a new one replacing the program's earlier one.
//
// Appointments are kept in the device's schedule file "\Windows\schedule.txt"
// (one line per program: "YYYY-MM-DD HH:MM:SS.mmm<TAB>program", local time),
// so they outlive the program that made them and any process can read them.
// The file is replaced whole on every change, under a lock that holds across
// processes. The device's own runner (beside the Today screen) takes the due
// appointments and starts their programs; the test face (test_control.h)
// reads what is pending. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/locale/system_time.h"

namespace scheduler {

// Sets `program`'s appointment to `time` (local); a null time removes it.
// False for a null or empty program, an invalid time or an unwritable file.
bool CeRunAppAtTime(const char16_t* program, const winlocale::SYSTEMTIME* time);

// For the device's runner: the programs whose appointment is at or before
// `localNow`, earliest first, taken off the schedule (an appointment runs
// once). Empty when none is due or the schedule could not be rewritten.
std::vector<std::u16string> TakeDueAppointments(const winlocale::SYSTEMTIME& localNow);

}  // namespace scheduler
