/*
 * Turns fatal signals and uncaught exceptions into one orderly end of the process. OnFatalSignal
 * and OnTerminate each work out a code, claim the crash through EnterCrash, pass a CrashReport to
 * CrashExceptionFilter and leave with _exit, so no exit handlers or static destructors run. The
 * handlers take no arguments of their own choosing, so the log, the dump switch, the stack bounds
 * and the crashing thread's id are globals. InstallCrashHandlers must fill these before the first
 * handler is registered.
 */
#include "app/crash/crash_handler.h"

#include <EGL/egl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <utility>

#include "app/crash/crash_dump.h"
#include "app/crash/exception_codes.h"
#include "molvo/texture.h"
#include "platform/debug/debug_output.h"

namespace Lumvik::Crash {

namespace {

constexpr std::int32_t kErrorLevel = 3;
// The dump keeps its text in large local buffers, WriteMemoryLine alone more than 20 KiB, so a
// minimal signal stack would not do.
constexpr std::size_t kAlternateStackSize = 256 * 1024;
constexpr std::uintptr_t kStackGuardReach = 64 * 1024;
constexpr unsigned kWatchdogSeconds = 20;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<bool> g_dumpsEnabled{false};
boost::intrusive_ptr<Log::IScopedLog> g_log;
// The installing thread's stack, lowest address first: a fault just below or
// at its bottom is a stack overflow.
std::uintptr_t g_stackLow = 0;
// The kernel id of the thread that owns the crash; 0 means none yet, as no thread has that id. It
// is never reset.
std::atomic<long> g_crashingThread{0};

void Log(const char* text) {
  if (g_log && g_log->IsEnabled(kErrorLevel)) *g_log->CreateStream(kErrorLevel) << text;
}

// The user sees why the process ends even when logging is off.
void TellUser(const char* text) {
  std::fprintf(stderr, "lumvik: %s\n", text);
  std::fflush(stderr);
}

// Rethrows the stored exception to learn its type. A null pointer throws nothing and ends in the
// same "unknown" message as a foreign type.
void ReportCppException(const std::exception_ptr& thrown) {
  const bool logging = g_log && g_log->IsEnabled(kErrorLevel);
  try {
    if (thrown) std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    if (logging) debugout::WriteUtf8("BadAlloc");
    TellUser("out of memory");
    return;
  } catch (const std::exception& error) {
    if (logging) Log(error.what());
    TellUser(error.what());
    return;
  } catch (...) {
  }
  if (logging) Log("an unknown c++ exception was thrown");
  TellUser("an unknown c++ exception was thrown");
}

void ReleaseGraphics() {
  molvo::ResourceCache::Instance().Destroy();
  // This display is the calling thread's: a crash on a thread with no current context skips
  // eglTerminate.
  const EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY) eglTerminate(display);
}

// Claims the crash for this thread. A second failure on the same thread ends
// the process at once; other threads wait for the first to end it.
void EnterCrash(std::uint32_t code) {
  const long self = ::syscall(SYS_gettid);
  long expected = 0;
  if (g_crashingThread.compare_exchange_strong(expected, self)) {
    // With the default action restored, the alarm kills the process even if SIGALRM had a handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(SIGALRM, &fallback, nullptr);
    ::alarm(kWatchdogSeconds);
    return;
  }
  // The failed exchange has stored the owner's id in expected, so equality means that this thread
  // failed again while handling its crash.
  if (expected == self) ::_exit(ExitCodeOf(code));
  // pause returns after each handled signal, hence the loop.
  for (;;) ::pause();
}

std::uintptr_t ProgramCounter(const void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
  (void)machine;
  // A 0 here makes WriteCallStack fall back to its fixed skip.
  return 0;
#endif
}

bool OnStackGuard(int signal, std::uintptr_t faultAddress) {
  // With the stack's low end at 0x7f0000100000, addresses from 0x7f00000f0000 up to but excluding
  // 0x7f0000110000 count. Only the installing thread's stack is known, so an overflow elsewhere is
  // reported as an access violation.
  return signal == SIGSEGV && g_stackLow != 0 && faultAddress + kStackGuardReach >= g_stackLow &&
         faultAddress < g_stackLow + kStackGuardReach;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const auto faultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // si_addr is a fault address only for some signals; OnStackGuard looks at it for SIGSEGV alone.
  // The dump gets the program counter instead.
  const std::uint32_t code = ExceptionCodeOfSignal(signal, info->si_code, OnStackGuard(signal, faultAddress));
  EnterCrash(code);
  const std::uintptr_t pc = ProgramCounter(context);
  CrashExceptionFilter(CrashReport{code, pc, pc, nullptr});
  ::_exit(ExitCodeOf(code));
}

[[noreturn]] void OnTerminate() {
  EnterCrash(kCppException);
  // This return address also appears in the backtrace, so the printed stack starts at the frame
  // that called the handler.
  const auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  CrashExceptionFilter(CrashReport{kCppException, caller, caller, std::current_exception()});
  ::_exit(ExitCodeOf(kCppException));
}

void InstallAlternateStack() {
  void* stack = ::mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // An alternate stack belongs to one thread; other threads run the handlers on their own stacks.
  // The mapping is kept for the life of the process.
  if (stack == MAP_FAILED) return;  // handlers still run, on the failing stack
  stack_t alternate{};
  alternate.ss_sp = stack;
  alternate.ss_size = kAlternateStackSize;
  if (::sigaltstack(&alternate, nullptr) != 0) ::munmap(stack, kAlternateStackSize);
}

void RememberStackBounds() {
  pthread_attr_t attributes;
  // On failure g_stackLow stays 0, which turns the overflow check off.
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (::pthread_attr_getstack(&attributes, &low, &size) == 0) g_stackLow = reinterpret_cast<std::uintptr_t>(low);
  ::pthread_attr_destroy(&attributes);
}

}  // namespace

bool CrashDumpsConfigured(Services::Store& store) {
  return store.GetIntValue(Services::Lifetime_Permanent, u"EnableCrashDumps") != 0;
}

void SetCrashDumpsEnabled(bool enabled) { g_dumpsEnabled = enabled; }
bool CrashDumpsEnabled() { return g_dumpsEnabled; }

void InstallCrashHandlers(boost::intrusive_ptr<Log::IScopedLog> log) {
  g_log = std::move(log);
  PrepareCrashDump();
  RememberStackBounds();
  InstallAlternateStack();
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Other fatal signals stay deliverable inside a handler, so a different second failure can reach
  // EnterCrash.
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

void SetCrashLog(boost::intrusive_ptr<Log::IScopedLog> log) { g_log = std::move(log); }

int CrashExceptionFilter(const CrashReport& report) {
  if (CrashDumpsEnabled()) WriteCrashDump(CrashRecord{report.code, report.address, report.stackStart});
  ReleaseGraphics();
  if (report.code == kCppException) {
    ReportCppException(report.thrown);
  } else if (report.code != kNoMemory) {
    Log("Win32 exception thrown");
  }
  return 1;
}

}  // namespace Lumvik::Crash
