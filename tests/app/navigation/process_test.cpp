// Program launches: command-line splitting, the program table, and records.
#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/process/test_control.h"

namespace {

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

TEST(ProcessTest, MappedProgramsAreSpawnedWithAnArgvArray) {
  process::testing::Reset();
  process::MapProgram(u"tool.exe", {"true", "--first"});
  EXPECT_TRUE(process::Launch(u"\\Windows\\TOOL.EXE", u"x \"y z\""));
  process::MapProgram(u"broken", {"/nonexistent/lumvik-program"});
  EXPECT_FALSE(process::Launch(u"broken.exe", u""));
  EXPECT_TRUE(process::Launch(u"unknown.exe", u"a"));

  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_TRUE(launches[0].spawned);
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"true", "--first", "x", "y z"}));
  EXPECT_FALSE(launches[1].spawned);
  EXPECT_FALSE(launches[2].spawned);
  EXPECT_TRUE(launches[2].argv.empty());
  process::testing::Reset();
}

}  // namespace
