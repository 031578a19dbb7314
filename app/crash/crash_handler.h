// The shell's last line of defence: every failure that would end the
// process (a fatal signal, or an exception of the shell's own code that
// nothing catches) ends in CrashExceptionFilter, which writes the crash dump
// when dumps are enabled, releases the engine's resource cache and the
// OpenGL ES display, logs what kind of failure it was to "lumvikmain" at
// level 3, and the process ends with the failure's exit code
// (exception_codes.h). The text of an exception of the shell's own code (a
// start-up failure such as a missing lumvik.xml) is also written to stderr
// as "lumvik: <text>", whether or not logging is on.
//
// InstallCrashHandlers, once at start on the UI thread: signal handlers for
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT running on an alternate stack
// of the installing thread (so a stack overflow there is still reported), and
// the terminate handler, which the runtime calls for an exception that no
// handler catches (before unwinding, so the stack is still the failing one).
// The program's entry must therefore not catch everything itself.
//
// In a signal handler only the dump is written with care for async-signal
// safety (crash_dump.h); the cache release, eglTerminate and the log line
// cannot be made safe and come after the dump is on disk. A watchdog alarm
// ends a handler that hangs. The first failing thread handles the crash;
// others wait for the process to end, and a failure inside the handler ends
// the process at once.
#pragma once

#include <cstdint>
#include <exception>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "services/store/store.h"

namespace Lumvik::Crash {

// What one failure is.
struct CrashReport {
  std::uint32_t code = 0;
  std::uintptr_t address = 0;     // where it happened
  std::uintptr_t stackStart = 0;  // the innermost frame of the failing code; 0 when unknown
  std::exception_ptr thrown;      // the object of a C++ exception, if any
};

// The persistent setting "EnableCrashDumps" is non-zero.
bool CrashDumpsConfigured(Services::Store& store);
void SetCrashDumpsEnabled(bool enabled);
bool CrashDumpsEnabled();

// `log` is the logger "lumvikmain" (may be null: nothing is logged).
void InstallCrashHandlers(boost::intrusive_ptr<Log::IScopedLog> log);
// Gives the handlers the logger "lumvikmain" once the application exists
// (the handlers are installed before it). UI thread, before any crash.
void SetCrashLog(boost::intrusive_ptr<Log::IScopedLog> log);

// Runs the steps above for `report` and returns 1 (carry on to the end of
// the process); the caller then ends the process with ExitCodeOf(code).
int CrashExceptionFilter(const CrashReport& report);

}  // namespace Lumvik::Crash
