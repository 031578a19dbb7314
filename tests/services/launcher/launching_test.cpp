// Starting items: programs, our shortcuts and documents through platform
// process (exact argv, never a command interpreter), and the page switch a
// page item asks the running shell for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/device/device_path.h"
#include "platform/process/test_control.h"
#include "services/launcher/launch_item.h"
#include "services/launcher/page_switch.h"
#include "services/launcher/program_starter.h"
#include "tests/services/launcher/launcher_fixture.h"
#include "tests/support/lumvik_process.h"

namespace {

using namespace Qor::Services::Launcher;
using namespace std::chrono_literals;

class LaunchingTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    process::testing::Reset();
  }
  void TearDown() override {
    process::testing::Reset();
    LauncherTest::TearDown();
  }

  // A started program runs on its own, so its file may appear after Launch has returned. Polls
  // every 10 ms and gives up after 10 s; the steady clock keeps the deadline unaffected by changes
  // to the system time.
  static bool WaitForFile(const std::filesystem::path& path) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST(PageSwitchTest, OnlyPageNamesThatCannotAddOptionsAreAccepted) {
  EXPECT_EQ(PageSwitchCommandLine(u"weather"), u"--switchtopage Lumvik://weather");
  EXPECT_EQ(PageSwitchCommandLine(std::u16string(235, u'p'))->size(), 259u);
  // White space could end the page name and start another option, and quotes could change how the
  // line is split. The no-break space counts as white space too.
  const std::u16string refused[] = {u"x --close", u"x\t--close",     u"x\"",
                                    u"a'b",       u"x\u00a0--close", std::u16string(236, u'p')};
  for (const std::u16string& name : refused) EXPECT_FALSE(PageSwitchCommandLine(name)) << text::Utf16ToUtf8(name);
}

TEST_F(LaunchingTest, APageItemWritesItsSwitchForTheShell) {
  LumvikItem page;
  page.PageName = u"weather";
  ASSERT_TRUE(page.Launch());
  winreg::HKEY key = nullptr;
  ASSERT_EQ(winreg::RegOpenKeyEx(winreg::HKEY_CURRENT_USER, u"Software\\Qor", 0, winreg::KEY_READ, &key), 0);
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  // The shell reads it under its own spelling of the name.
  ASSERT_EQ(winreg::RegQueryValueEx(key, u"LumvikTestCommandLine", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(type, winreg::REG_SZ);
  // 24 characters of switch and 7 of "weather" make 31, at two bytes each 62. The stored size
  // counts no terminating null, so the string below is sized from it directly.
  EXPECT_EQ(size, 62u);
  std::u16string value(size / 2, u'\0');
  ASSERT_EQ(winreg::RegQueryValueEx(key, u"LumvikTestCommandLine", nullptr, nullptr,
                                    reinterpret_cast<std::uint8_t*>(value.data()), &size),
            0);
  EXPECT_EQ(value, u"--switchtopage Lumvik://weather");
  winreg::RegCloseKey(key);

  // A name that fails the check makes Launch answer false.
  page.PageName = u"x --close";
  EXPECT_FALSE(page.Launch());
}

TEST_F(LaunchingTest, AShortcutHandsItsProgramExactlyItsArguments) {
  const auto made = root_ / "made";
  std::filesystem::create_directory(made);
  // Spaces, quotes, a variable and a semicolon would be split or expanded by a command
  // interpreter. The program creates a file named exactly as its argument, so the file shows that
  // the text arrived unchanged.
  const std::string odd = (made / "a b \"c\" $HOME;x").string();
  const std::string option = (made / "--close 'y'").string();
  // A shortcut is a text file here: the first line is the program and each further line is one
  // whole argument, with no quoting.
  WriteFile("Windows/Start Menu/Touch.lnk", "/usr/bin/touch\n" + odd + "\n" + option + "\n");
  ProgramFolderItem item(u"Touch", u"\\Windows\\Start Menu\\Touch.lnk");
  ASSERT_TRUE(item.Launch());
  ASSERT_TRUE(WaitForFile(odd));
  ASSERT_TRUE(WaitForFile(option));
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"/usr/bin/touch", odd, option}));
  EXPECT_TRUE(launches[0].spawned);
}

TEST_F(LaunchingTest, ProgramsAndDocumentsGoThroughTheProgramTable) {
  WriteFile("Windows/Start Menu/Calc.lnk", "\\Windows\\calc.exe\n-mode:mini\n");
  WriteFile("My Documents/notes.txt", "hello");
  const struct {
    const char16_t* path;
    std::string program;
    std::vector<std::string> arguments;
  } cases[] = {
      {u"\\Windows\\Start Menu\\Calc.lnk", "\\Windows\\calc.exe", {"-mode:mini"}},
      {u"\\Windows\\tasks.exe", "\\Windows\\tasks.exe", {}},
      {u"\\My Documents\\notes.txt", "\\Windows\\notes.exe", {device::MapPath(u"\\My Documents\\notes.txt")->string()}},
  };
  for (const auto& c : cases) {
    // Each case expects exactly one launch, so the one before it has to be cleared.
    process::testing::ClearLaunches();
    ProgramItem item;
    item.Path = c.path;
    EXPECT_TRUE(item.Launch());
    const auto launches = process::testing::Launches();
    ASSERT_EQ(launches.size(), 1u) << c.program;
    // Programs keep their device path. The text document is opened by the notes program instead,
    // which receives the document's mapped host path as its argument.
    EXPECT_EQ(launches[0].program, c.program);
    EXPECT_EQ(launches[0].arguments, c.arguments);
  }
  process::testing::ClearLaunches();
  ProgramItem missing;
  missing.Path = u"\\Windows\\Start Menu\\Gone.lnk";
  EXPECT_TRUE(missing.Launch());  // the answer does not depend on the file
  ProgramItem unknown;
  unknown.Path = u"\\My Documents\\data.xyz";
  // No program is known for this extension. Launch still answers true, so its result does not tell
  // a caller that something was started.
  EXPECT_TRUE(unknown.Launch());
  EXPECT_TRUE(process::testing::Launches().empty());
}

// The running shell takes the switch a page item writes.
class PageSwitchProcessTest : public lumvik_test::LumvikProcessFixture {};

TEST_F(PageSwitchProcessTest, APageItemSwitchesTheRunningShellsPage) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  // Points this process at the running shell's device folder and opens the registry again, so that
  // the switch is written where the shell looks for it. Both are put back before the shell is
  // closed.
  device::SetRoot(base_ / "device");
  winreg::testing::Reopen();
  LumvikItem page;
  page.PageName = u"second.page";
  EXPECT_TRUE(page.Launch());
  // Launch only leaves the request behind, so the shell's log is what shows that the page was
  // really changed.
  EXPECT_TRUE(WaitForLogText(*shell, "Navigate in complete: Lumvik://second.page")) << Log();
  winreg::testing::Reopen();
  device::SetRoot({});
  // A second run with the option asks the first to close, and both must exit with 0.
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(lumvik_test::kExitTimeout), 0);
}

}  // namespace
