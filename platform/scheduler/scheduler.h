// The scheduler's run-at-time: "start program P at local time T", one
// appointment per program, a new one replacing the program's earlier one.
//
// Appointments are kept in the device's schedule file "\Windows\schedule.txt"
// (one line per program: "YYYY-MM-DD HH:MM:SS.mmm<TAB>program", local time),
// so they outlive the program that made them and any process can read them.
// Nothing on this device starts the programs when their time comes; the test
// face (test_control.h) reads what is pending. Thread-safe within a process.
#pragma once

#include "platform/locale/system_time.h"

namespace scheduler {

// Sets `program`'s appointment to `time` (local); a null time removes it.
// False for a null or empty program, an invalid time or an unwritable file.
bool CeRunAppAtTime(const char16_t* program, const winlocale::SYSTEMTIME* time);

}  // namespace scheduler
