// Crash handling: exception codes and exit codes, the dump's file name, and
// real crashes in a child process (a fault and an uncaught exception) with
// and without dumps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/crash/crash_dump.h"
#include "app/crash/crash_handler.h"
#include "app/crash/exception_codes.h"
#include "foundation/log/shell_log.h"
#include "platform/registry/registry.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace Lumvik::Crash;
using ::testing::ContainsRegex;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Checks the crash path from plain conversions up to processes that really die: signals become
// exception codes, codes become exit codes, and times become dump names. For a real crash, a
// forked child installs the handlers and fails, and the parent then reads the dump left in the
// device root they share. The dump is parsed line by line, which pins the order of its sections.
// The last test calls the filter directly and so needs no child.
TEST(ExceptionCodes, SignalsMapToThePhonesCodesAndExitCodesAreNeverZero) {
  EXPECT_EQ(ExceptionCodeOfSignal(SIGSEGV, SEGV_MAPERR, false), 0xC0000005u);
  // Signal and signal code are the same as above; the flag alone turns 0xC0000005 into 0xC00000FD.
  EXPECT_EQ(ExceptionCodeOfSignal(SIGSEGV, SEGV_MAPERR, true), 0xC00000FDu);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGFPE, FPE_INTDIV, false), 0xC0000094u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGBUS, BUS_ADRALN, false), 0x80000002u);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGILL, ILL_ILLOPC, false), 0xC000001Du);
  EXPECT_EQ(ExceptionCodeOfSignal(SIGABRT, 0, false), 0x40000015u);
  // The low byte of the code is kept, so 0xC0000005 gives 5. A low byte of 0, as in 0xC0000100,
  // would read as success, so 0xFF takes its place.
  EXPECT_EQ(ExitCodeOf(0xC0000005u), 5);
  EXPECT_EQ(ExitCodeOf(kCppException), 0x63);
  EXPECT_EQ(ExitCodeOf(0xC0000100u), 0xFF);
}

TEST(DumpFileName, IsTheLocalTimeOfTheCrash) {
  EXPECT_EQ(DumpFileName({2008, 2, 3, 13, 5, 9}), "Lumvik_20080203_130509.dmp");
  const BrokenDownTime time = BreakDownTime(1202043909, 0);  // 2008-02-03 13:05:09 UTC
  EXPECT_EQ(DumpFileName(time), "Lumvik_20080203_130509.dmp");
  // The second argument is an offset in seconds from UTC: 13:05:09 less 14 hours is 23:05:09 on
  // the day before, so the date has to roll back too.
  const BrokenDownTime shifted = BreakDownTime(1202043909, -14 * 3600);
  EXPECT_EQ(DumpFileName(shifted), "Lumvik_20080202_230509.dmp");
  EXPECT_EQ(DumpFileName(BreakDownTime(951782400, 0)), "Lumvik_20000229_000000.dmp");  // a leap day
}

// Each test gets its own device root with a registry; the crash happens in a
// forked child that installs the handlers and shares the root.
class CrashTest : public RegistryFixture {
 protected:
  // In the child: the setting read the way start-up reads it, handlers installed.
  void PrepareChild(int enableCrashDumps) {
    Lumvik::Services::Store store;
    store.SetIntValue(Lumvik::Services::Lifetime_Permanent, u"EnableCrashDumps", enableCrashDumps);
    SetCrashDumpsEnabled(CrashDumpsConfigured(store));
    // Static, because the log manager is handed its address and the crash comes after this
    // function has returned.
    static Lumvik::Log::StandardErrorSink toStderr;  // the child's log lines reach the death test's matcher
    childLog_.AddSink(&toStderr, 0, BString());
    InstallCrashHandlers(childLog_.GetScopedLog(u"lumvikmain"));
  }

  // A missing QorLog counts as no dumps; directory_iterator would throw on it.
  std::vector<std::filesystem::path> Dumps() {
    std::vector<std::filesystem::path> dumps;
    if (!std::filesystem::exists(root_ / "QorLog")) return dumps;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "QorLog")) dumps.push_back(entry.path());
    return dumps;
  }

  // Splits at CR LF and drops the terminators. Text after the last one is not returned but fails
  // the check: "a\r\nb" gives {"a"} with start at 3 and a size of 4.
  static std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = contents.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(contents.substr(start, end - start));
    EXPECT_EQ(start, contents.size()) << "every line ends with CR LF";
    return lines;
  }

  lumvik_test::RecordingLog log_;
  Lumvik::Log::LogManager childLog_;
};

// Kept as a real call with a real store: noinline gives it a stack frame of its own, and the two
// volatiles stop the compiler from seeing the null and dropping the write.
__attribute__((noinline)) void Fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

TEST_F(CrashTest, AFaultWithDumpsEnabledWritesTheDumpAndExitsWithTheCode) {
  EXPECT_EXIT(
      {
        PrepareChild(1);
        Fault();
      },
      ::testing::ExitedWithCode(0x05), "lumvikmain - Win32 exception thrown");
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_THAT(dumps[0].filename().string(), MatchesRegex("Lumvik_[0-9]{8}_[0-9]{6}\\.dmp"));
  const std::vector<std::string> lines = Lines(dumps[0]);
  ASSERT_GE(lines.size(), 5u);
  // The address starts at offset 25, which the comparison with the first stack frame below relies
  // on: 14 characters for "ExceptionInfo," and 11 for "0xC0000005,".
  EXPECT_THAT(lines[0], MatchesRegex("ExceptionInfo,0xC0000005,0x[0-9A-F]{8,16}"));
  EXPECT_THAT(lines[1], StartsWith("Process,crash_tests,0x"));
  EXPECT_THAT(lines[1],
              ContainsRegex(",0x00554E47,0,\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\},/"));
  // Modules follow the exception and process lines. The loop leaves `at` on the first line that is
  // not a module, so the number of loaded libraries does not matter.
  std::size_t at = 2;
  bool sawLibc = false;
  for (; at < lines.size() && lines[at].rfind("Module,", 0) == 0; ++at)
    sawLibc = sawLibc || lines[at].rfind("Module,libc.so.6,0x", 0) == 0;
  EXPECT_TRUE(sawLibc);
  ASSERT_LT(at, lines.size());
  EXPECT_THAT(lines[at], MatchesRegex("CallStack,Begin,[0-9]+"));
  // "CallStack,Begin," is 16 characters long; the frame count follows it.
  const int frames = std::stoi(lines[at].substr(16));
  EXPECT_GT(frames, 2);
  EXPECT_LE(frames, 32);
  // The stack begins at the faulting instruction, which the exception line names.
  EXPECT_EQ(lines[at + 1].substr(10), lines[0].substr(25));
  ASSERT_LT(at + frames + 2, lines.size());
  EXPECT_EQ(lines[at + frames + 1], "CallStack,End");
  EXPECT_THAT(lines[at + frames + 2], MatchesRegex("Memory,crash_tests,[0-9]+,[0-9]+,[0-9]+,[0-9]+"));
  EXPECT_EQ(lines.size(), at + frames + 3);
}

TEST_F(CrashTest, WithoutDumpsAFaultIsStillLoggedAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        PrepareChild(0);
        Fault();
      },
      ::testing::ExitedWithCode(0x05), "lumvikmain - Win32 exception thrown");
  EXPECT_TRUE(Dumps().empty());
}

// Reached through the noexcept function below: thrown bare inside EXPECT_EXIT, the exception would
// be caught by GoogleTest before it got to the terminate handler.
[[noreturn]] __attribute__((noinline)) void ThrowLaunchError() {
  throw std::runtime_error("Application::Launch could not load the configuration file.");
}

// Nothing catches it: the runtime calls terminate without unwinding.
void ThrowPastNoexcept() noexcept { ThrowLaunchError(); }

TEST_F(CrashTest, AnUncaughtExceptionIsLoggedWithItsTextAndEndsWithTheCppCode) {
  EXPECT_EXIT(
      {
        PrepareChild(1);
        ThrowPastNoexcept();
      },
      ::testing::ExitedWithCode(0x63), "lumvikmain - Application::Launch could not load the configuration file\\.");
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_THAT(Lines(dumps[0])[0], StartsWith("ExceptionInfo,0xE06D7363,0x"));
}

// The filter's classification, checked in this process (no exit involved).
TEST_F(CrashTest, TheFilterLogsWhatKindOfFailureItWas) {
  InstallCrashHandlers(log_.Logger(u"lumvikmain"));
  SetCrashDumpsEnabled(false);
  // Installing gave the filter its log but also changed handlers for the whole process, so a later
  // crash in this test program would go to them instead of ending it in the usual way.
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(signal, SIG_DFL);
  std::set_terminate(nullptr);
  EXPECT_EQ(CrashExceptionFilter({kAccessViolation, 0, 0, nullptr}), 1);
  EXPECT_EQ(CrashExceptionFilter({kNoMemory, 0, 0, nullptr}), 1);
  EXPECT_EQ(CrashExceptionFilter(
                {kCppException, 0, 0, std::make_exception_ptr(std::runtime_error("Application::Launch failed"))}),
            1);
  EXPECT_EQ(CrashExceptionFilter({kCppException, 0, 0, std::make_exception_ptr(42)}), 1);
  // Four calls leave three records, as kNoMemory returns 1 without a log line. The thrown int 42
  // carries no text, so it gets a fixed sentence.
  EXPECT_EQ(log_.Records(), (std::vector<std::string>{
                                "3|lumvikmain|Win32 exception thrown",
                                "3|lumvikmain|Application::Launch failed",
                                "3|lumvikmain|an unknown c++ exception was thrown",
                            }));
  EXPECT_TRUE(Dumps().empty());
}

}  // namespace
