// The demo device's Programs page in the real shell: it lists the Start Menu
// programs and every row's icon arrives from the icon loader's thread.
#include <gtest/gtest.h>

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

}  // namespace
