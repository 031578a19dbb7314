// The text crash dump: what failed, where, which images were loaded (with
// the identity of their debug information), the call stack of the failing
// thread and the memory use, in the file
// "\QorLog\Lumvik_<yyyymmdd>_<hhmmss>.dmp" under the device root (local time).
//
// Lines end with "\r\n", in this order:
//   ExceptionInfo,0x<code>,0x<address>
//   Process,<name>,0x<base>,<size>,0x<signature>,<age>,<guid>,<path>
//   Module,<name>,0x<base>,<size>,0x<signature>,<age>,<guid>,<path>   (one per shared object)
//   CallStack,Begin,<count> / CallStack,0x<return address> ... / CallStack,End
//   Memory,<name>,<reserved>,<committed>,<available physical>,<available virtual>
// On Linux the process is this program, the modules come from the dynamic
// loader, and the debug identity is the image's GNU build-id: signature
// 0x00554E47 ("GNU"), age 0, the first 16 bytes of the build-id as the GUID
// (read in order, so the GUID text begins with the build-id's hex) and the
// image's file as the path; an image without one prints 0, 0, the zero GUID
// and an empty path. Addresses wider than 32 bits print in full. Memory:
// reserved is the address space in use, committed the resident set.
//
// PrepareCrashDump does at start what may not be done in a signal handler
// (folder path, program path, time-zone offset, the unwinder loaded).
// WriteCrashDump then uses only system calls, except where noted in
// crash_dump.cpp. One crash at a time.
#pragma once

#include <cstdint>
#include <string>

namespace Lumvik::Crash {

struct BrokenDownTime {
  int year, month, day, hour, minute, second;
};

// "Lumvik_20080203_130509.dmp" for 3 February 2008, 13:05:09.
std::string DumpFileName(const BrokenDownTime& time);
// The calendar time of `secondsSinceEpoch` shifted by `offsetSeconds`.
BrokenDownTime BreakDownTime(std::int64_t secondsSinceEpoch, std::int64_t offsetSeconds);

// Captures the device root's dump folder and the rest; call again after the
// device root or the time zone changed.
void PrepareCrashDump();

// What WriteCrashDump reports: the code, the failing address, and the
// innermost address of the failure, where the call stack begins (0: skip
// the crash handling's own frames).
struct CrashRecord {
  std::uint32_t code = 0;
  std::uintptr_t address = 0;
  std::uintptr_t stackStart = 0;
};

// Writes the dump; false when the file cannot be created or written.
bool WriteCrashDump(const CrashRecord& record);

}  // namespace Lumvik::Crash
