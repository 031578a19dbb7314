// Our player program as the shell meets it: started through the launch
// table by the adapter's Launch, found by its window, answering a play command
// written to the registry, and ending on WM_CLOSE or SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/process/process.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/tunedeck/protocol.h"
#include "platform/windows/window.h"
#include "services/music/player/plyx.h"
#include "tests/support/helper_process.h"
#include "tests/support/music_files_fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"  // a private runtime folder: no other test's player window is seen

namespace {

namespace protocol = tunedeck::protocol;

std::uint32_t Status() {
  std::uint32_t value = 0;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kStatus, &value);
  return value;
}

// A bounded wait for a program starting on a busy machine.
bool WaitUntilStarted(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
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

// Whether `process` has SIGTERM blocked: past the start of its main.
bool BlocksSigterm(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

// SIGTERM ends the player at every stage: while its window is up, and while
// it still starts (here held up by a registry that another program keeps locked).
TEST_F(PlayerProcessTest, SigtermEndsThePlayerBeforeAndAfterItsWindowExists) {
  music_test::WriteSongFile(root_ / "My Documents" / "My Music" / "song.wav", {"Only Song", "Ana", "Sky", "", "", 1});
  {
    lumvik_test::HelperProcess player(LUMVIK_TUNEDECK_PROGRAM, {});
    ASSERT_TRUE(WaitUntilStarted([] { return win::FindWindow(protocol::kWindowClass, nullptr) != 0; }));
    kill(player.Pid(), SIGTERM);
    EXPECT_EQ(player.WaitForExit(), 0);
  }

  sqlite3* locker = nullptr;
  ASSERT_EQ(sqlite3_open((root_ / "registry.db").c_str(), &locker), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(locker, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  lumvik_test::HelperProcess player(LUMVIK_TUNEDECK_PROGRAM, {});
  ASSERT_TRUE(WaitUntilStarted([&] { return BlocksSigterm(player.Pid()); }));
  kill(player.Pid(), SIGTERM);
  EXPECT_EQ(player.WaitForExit(), 128 + SIGTERM);
  sqlite3_close(locker);
}

}  // namespace
