/*
 * Translates signals to exception codes, and codes to exit codes, by plain switches without shared
 * state.
 */
#include "app/crash/exception_codes.h"

#include <csignal>

namespace Lumvik::Crash {

namespace {

std::uint32_t FloatingPointCode(int signalCode) {
  switch (signalCode) {
    case FPE_INTDIV: return kIntegerDivideByZero;
    case FPE_INTOVF: return kIntegerOverflow;
    case FPE_FLTDIV: return kFloatDivideByZero;
    case FPE_FLTOVF: return kFloatOverflow;
    case FPE_FLTUND: return kFloatUnderflow;
    case FPE_FLTRES: return kFloatInexactResult;
    case FPE_FLTSUB: return kArrayBoundsExceeded;
    // Also takes FPE_FLTINV and codes that name no specific fault.
    default: return kFloatInvalidOperation;
  }
}

}  // namespace

// signalCode matters only for SIGBUS, SIGFPE and SIGILL, and onStackGuard only for SIGSEGV.
std::uint32_t ExceptionCodeOfSignal(int signal, int signalCode, bool onStackGuard) {
  switch (signal) {
    case SIGSEGV: return onStackGuard ? kStackOverflow : kAccessViolation;
    case SIGBUS: return signalCode == BUS_ADRALN ? kDatatypeMisalignment : kInPageError;
    case SIGFPE: return FloatingPointCode(signalCode);
    case SIGILL: return signalCode == ILL_PRVOPC ? kPrivilegedInstruction : kIllegalInstruction;
    case SIGABRT: return kFatalAppExit;
    case SIGTRAP: return kBreakpoint;
    default: return kAccessViolation;
  }
}

int ExitCodeOf(std::uint32_t code) {
  // 0xC0000005 exits with 5, 0xE06D7363 with 0x63, which is 99.
  const int low = static_cast<int>(code & 0xFF);
  return low != 0 ? low : 0xFF;
}

}  // namespace Lumvik::Crash
