// Program launches: command-line splitting, the program table, and records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>

#include "platform/process/process.h"
#include "platform/process/test_control.h"

namespace {

// Runs of spaces separate arguments, double quotes join words, a backslash before a quote makes it
// literal, and an empty pair of quotes yields an empty argument. Characters such as ; $ ` and |
// are plain text, because no shell reads the line.
TEST(ProcessTest, CommandLinesSplitWithoutAShell) {
  struct Case {
    const char16_t* line;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {u"", {}},
      {u"  a   b ", {"a", "b"}},
      {u"-x \"two words\" ;rm", {"-x", "two words", ";rm"}},
      {u"say \\\"hi\\\" \"\"", {"say", "\"hi\"", ""}},
      {u"$(id) `id` | x", {"$(id)", "`id`", "|", "x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(process::SplitCommandLine(c.line), c.arguments);
}

// The lookup ignores folder, case and the .exe ending, so \Windows\TOOL.EXE finds tool.exe and
// broken.exe finds broken. Launch returns false only for the mapped program that cannot be
// started; an unmapped one returns true without a process. All three calls leave a record.
TEST(ProcessTest, MappedProgramsAreSpawnedWithAnArgvArray) {
  // The records are shared by the whole process, and the count of three below relies on starting
  // empty.
  process::testing::Reset();
  process::MapProgram(u"tool.exe", {"true", "--first"});
  EXPECT_TRUE(process::Launch(u"\\Windows\\TOOL.EXE", u"x \"y z\""));
  process::MapProgram(u"broken", {"/nonexistent/lumvik-program"});
  EXPECT_FALSE(process::Launch(u"broken.exe", u""));
  EXPECT_TRUE(process::Launch(u"unknown.exe", u"a"));

  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_TRUE(launches[0].spawned);
  // The mapped words come first, followed by the split command line: x "y z" adds two arguments.
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"true", "--first", "x", "y z"}));
  EXPECT_FALSE(launches[1].spawned);
  EXPECT_FALSE(launches[2].spawned);
  EXPECT_TRUE(launches[2].argv.empty());
  process::testing::Reset();
}

// DETACHED_PROCESS gives the program a session of its own (so no process
// group or terminal of ours); without it, it shares this process's.
TEST(ProcessTest, ADetachedProgramLeadsASessionOfItsOwn) {
  process::testing::Reset();
  process::MapProgram(u"napper", {"sleep", "30"});
  for (const bool detached : {true, false}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    process::Launched launched =
        process::LaunchProcess(u"napper", u"", detached ? process::DETACHED_PROCESS : std::uint32_t{0});
    ASSERT_TRUE(launched.process.has_value());
    const pid_t child = launched.process->Id();
    // A session leader's session and group ids equal its own process id; getsid(0) and getpgid(0)
    // give those of the test.
    EXPECT_EQ(::getsid(child), detached ? child : ::getsid(0));
    EXPECT_EQ(::getpgid(child), detached ? child : ::getpgid(0));
    EXPECT_EQ(process::testing::Launches().back().creationFlags, detached ? process::DETACHED_PROCESS : 0u);
    // The program would sleep for 30 seconds, so it is ended here, and the wait is bounded.
    launched.process->Terminate();
    EXPECT_TRUE(launched.process->WaitForExit(std::chrono::seconds(10)));
  }
  process::testing::Reset();
}

// A program starts with no signal blocked and SIGINT, SIGTERM and SIGPIPE at
// their defaults, even when the launching thread blocks the first two (as the
// shell does) and ignores the last.
TEST(ProcessTest, AStartedProgramCanBeInterruptedAndTerminated) {
  process::testing::Reset();
  process::MapProgram(u"napper", {"sleep", "30"});
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigset_t previous;
  // A blocked mask and ignored signals are both inherited through fork and exec, so the launch has
  // to reset them itself.
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previousPipe {};
  sigaction(SIGPIPE, &ignore, &previousPipe);

  process::Launched launched = process::LaunchProcess(u"napper", u"", 0);
  // Restored before the first ASSERT, so a failed launch cannot leave the test process with
  // changed signals.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  sigaction(SIGPIPE, &previousPipe, nullptr);
  ASSERT_TRUE(launched.process.has_value());

  std::ifstream status("/proc/" + std::to_string(launched.process->Id()) + "/status");
  std::string line;
  std::string blocked;
  std::string ignored;
  while (std::getline(status, line)) {
    if (line.starts_with("SigBlk:")) blocked = line.substr(7);
    if (line.starts_with("SigIgn:")) ignored = line.substr(7);
  }
  // The kernel prints the masks in hexadecimal, with signal n at bit n-1. SIGINT 2, SIGTERM 15 and
  // SIGPIPE 13 give 0x5002 together.
  const unsigned long long mask = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGPIPE - 1));
  EXPECT_EQ(std::stoull(blocked, nullptr, 16) & mask, 0u) << blocked;
  EXPECT_EQ(std::stoull(ignored, nullptr, 16) & mask, 0u) << ignored;
  // Beyond the masks, a real SIGTERM must end the program.
  ASSERT_EQ(::kill(launched.process->Id(), SIGTERM), 0);
  EXPECT_TRUE(launched.process->WaitForExit(std::chrono::seconds(10)));
  process::testing::Reset();
}

}  // namespace
