// The lumvik program as processes: single instance with the hand-over of
// command lines, --close, and a damaged start movie. Each test runs on a
// copy of the demo device in a temporary runtime folder, with bounded waits.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <string>

#include "tests/support/lumvik_process.h"

namespace {

using LumvikProcessTest = lumvik_test::LumvikProcessFixture;
using lumvik_test::kExitTimeout;

TEST_F(LumvikProcessTest, ASecondStartHandsItsLineOverAndCloseEndsTheShell) {
  auto shell = Start({});
  ASSERT_TRUE(shell->Started());
  ASSERT_TRUE(WaitForShell(*shell));
  EXPECT_EQ(Run({"--switchtopage", "Lumvik://second.page"}), 0);
  EXPECT_EQ(Run({}), 0);  // nothing to hand over
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, SigtermClosesTheShellCleanly) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  shell->Signal(SIGTERM);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

TEST_F(LumvikProcessTest, ADamagedStartMovieEndsTheProcessWithAnError) {
  std::ofstream(base_ / "device" / "Windows" / "Broken.molvo") << std::string(200, 'x');
  WritePageDescription(u"<Lumvik MolvoPath=\"Broken.molvo\"/>");
  EXPECT_EQ(Run({}), 2);
}

}  // namespace
