// The demo device's Programs page in the real shell: it lists the Start Menu
// programs, every row's icon arrives from the icon loader's thread, and a tap
// on a row starts its program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/windows/windows.h"
#include "tests/support/lumvik_process.h"

namespace {

using namespace lumvik_test;
using LauncherPageTest = LumvikProcessFixture;

TEST_F(LauncherPageTest, TheProgramsPageShowsTheStartMenuWithItsIcons) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--switchtopage", "Lumvik://launcher.page"}), 0);
  EXPECT_TRUE(WaitForLogText(*shell, "launcher page: 5 programs"));
  EXPECT_TRUE(WaitForLogText(*shell, "launcher page: 5 icons shown"));
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LauncherPageTest, ATapOnARowStartsItsProgram) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--switchtopage", "Lumvik://launcher.page"}), 0);
  ASSERT_TRUE(WaitForLogText(*shell, "launcher page: 5 icons shown"));
  ASSERT_TRUE(WaitForLogText(*shell, "Navigate in complete: Lumvik://launcher.page"));  // input is on again
  setenv("LUMVIK_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);  // where the shell's window is published
  const win::HWND window = win::FindWindow(u"Lumvik", nullptr);
  ASSERT_NE(window, win::HWND{0});
  // Device-window pixels, which the window doubles for the engine: the first
  // row spans y 84 to 140 of the engine window.
  const win::LPARAM firstRow = win::MAKELPARAM(120, 56);
  EXPECT_TRUE(win::PostMessage(window, win::WM_LBUTTONDOWN, 0, firstRow));
  EXPECT_TRUE(win::PostMessage(window, win::WM_LBUTTONUP, 0, firstRow));
  EXPECT_TRUE(WaitForLogText(*shell, "launcher page: started Clock")) << Log();
  unsetenv("LUMVIK_RUNTIME_DIR");
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

}  // namespace
