// Our player program as the shell meets it: started through the launch
// table by the adapter's Launch, found by its window, answering a play command
// written to the registry, and ending on WM_CLOSE.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/process/process.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/tunedeck/protocol.h"
#include "platform/windows/window.h"
#include "services/music/player/plyx.h"
#include "tests/support/music_files_fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"  // a private runtime folder: no other test's player window is seen
#include "tests/support/window_test_support.h"

namespace {

namespace protocol = tunedeck::protocol;

std::uint32_t Status() {
  std::uint32_t value = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kStatus, &value);
  return value;
}

class PlayerProcessTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    setenv("LUMVIK_DEVICE_ROOT", root_.c_str(), 1);
    process::MapProgram(protocol::kProgram, {LUMVIK_TUNEDECK_PROGRAM});
  }
  void TearDown() override {
    if (playerProcess_ > 0) kill(playerProcess_, SIGKILL);
    process::testing::Reset();
    unsetenv("LUMVIK_DEVICE_ROOT");
    RegistryFixture::TearDown();
  }

  pid_t playerProcess_ = 0;
};

TEST_F(PlayerProcessTest, TheStartedPlayerAnswersAPlayCommandThroughTheRegistry) {
  music_test::WriteSongFile(root_ / "My Documents" / "My Music" / "song.wav", {"Only Song", "Ana", "Sky", "", "", 1});
  Lumvik::Services::Tunedeck::Plyx plyx;
  ASSERT_TRUE(plyx.Launch());
  const win::HWND player = win::FindWindow(protocol::kWindowClass, nullptr);
  ASSERT_NE(player, 0u) << "the player's window appeared within the launch's wait";
  win::DWORD processId = 0;
  win::GetWindowThreadProcessId(player, &processId);
  playerProcess_ = static_cast<pid_t>(processId);
  ASSERT_TRUE(plyx.Hook());
  EXPECT_EQ(plyx.GetStatus(), Lumvik::Services::Tunedeck::MP_STATUS_READY);

  ASSERT_TRUE(plyx.StartPlay());
  EXPECT_TRUE(MainDispatcher::WaitUntil([] { return Status() == 4; })) << "playing";
  BString title;
  EXPECT_TRUE(plyx.GetTitle(title));
  EXPECT_EQ(title, u"Only Song");

  win::PostMessage(player, win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(MainDispatcher::WaitUntil([] { return Status() == 7; })) << "closed";
}

}  // namespace
