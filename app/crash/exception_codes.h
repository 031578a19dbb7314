// The exception codes a crash is reported with, and how the platform's fatal
// signals and the process exit code map onto them.
//
// A crash is named by the code the phone's kernel would have given it (an
// access violation is 0xC0000005, an exception of the shell's own code
// 0xE06D7363). Linux keeps 8 bits of an exit code, so the process ends with
// the code's low byte, or 0xFF when that byte is 0 (an exit code of 0 would
// read as success). Pure functions, safe in a signal handler.
#pragma once

#include <cstdint>

namespace Lumvik::Crash {

inline constexpr std::uint32_t kDatatypeMisalignment = 0x80000002u;
inline constexpr std::uint32_t kBreakpoint = 0x80000003u;
inline constexpr std::uint32_t kAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kInPageError = 0xC0000006u;
inline constexpr std::uint32_t kNoMemory = 0xC0000017u;
inline constexpr std::uint32_t kIllegalInstruction = 0xC000001Du;
inline constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008Cu;
inline constexpr std::uint32_t kFloatDivideByZero = 0xC000008Eu;
inline constexpr std::uint32_t kFloatInexactResult = 0xC000008Fu;
inline constexpr std::uint32_t kFloatInvalidOperation = 0xC0000090u;
inline constexpr std::uint32_t kFloatOverflow = 0xC0000091u;
inline constexpr std::uint32_t kFloatUnderflow = 0xC0000093u;
inline constexpr std::uint32_t kIntegerDivideByZero = 0xC0000094u;
inline constexpr std::uint32_t kIntegerOverflow = 0xC0000095u;
inline constexpr std::uint32_t kPrivilegedInstruction = 0xC0000096u;
inline constexpr std::uint32_t kStackOverflow = 0xC00000FDu;
inline constexpr std::uint32_t kFatalAppExit = 0x40000015u;  // abort()
inline constexpr std::uint32_t kCppException = 0xE06D7363u;

// The code of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGTRAP) with its si_code; a SIGSEGV on the stack's guard area is a stack
// overflow. Other signals give an access violation.
std::uint32_t ExceptionCodeOfSignal(int signal, int signalCode, bool onStackGuard);

// The process exit code that carries `code` (8 bits, never 0).
int ExitCodeOf(std::uint32_t code);

}  // namespace Lumvik::Crash
