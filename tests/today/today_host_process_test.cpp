// The Today host as a program of its own, with the real shell, on a copy of
// the demo device: the shell the item starts outlives the host however the
// host ends, and the host keeps the Today screen's picture as PNG.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/process/process_handle.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/lumvik_process.h"
#include "tests/support/saved_frame.h"
#include "tests/today/item_host.h"
#include "today/common/shell_control.h"
#include "today/common/today_places.h"

namespace {

namespace fs = std::filesystem;
using lumvik_test::LumvikProcessFixture;
using lumvik_test::Process;
using lumvik_test::ProcessGroup;
using today_test::WaitUntil;

// The running shell's process, found by its window; empty when there is none.
std::optional<process::ProcessHandle> ShellProcess() {
  const win::HWND window = today::FindShellWindow();
  return window ? today::OpenWindowProcess(window) : std::nullopt;
}

class TodayHostProcessTest : public LumvikProcessFixture {
 protected:
  void SetUp() override {
    LumvikProcessFixture::SetUp();
    environment_.push_back("LUMVIK_TODAY_PNG=" + picture().string());
    // This process looks for the shell's window in the same runtime folder.
    setenv("LUMVIK_RUNTIME_DIR", (base_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    // A shell a failed case left behind is closed, and killed when it does not close.
    if (const win::HWND shell = today::FindShellWindow()) {
      today::CloseShellWindow(shell, today::CloseDelivery::kPost, today::OpenWindowProcess(shell),
                              std::chrono::seconds(20));
    }
    unsetenv("LUMVIK_RUNTIME_DIR");
    LumvikProcessFixture::TearDown();
  }

  fs::path picture() const { return base_ / "today.png"; }

  std::unique_ptr<Process> StartHost() {
    return StartProgram({LUMVIK_TODAY_HOST}, environment_, {}, ProcessGroup::kOwn);
  }

  // The picture as the host last wrote it; empty while there is none (or it is being written).
  std::optional<imaging::Pixels> ReadPicture() const { return lumvik_test::ReadSavedFrame(picture()); }
};

// The sum of a pixel's three colours.
int Brightness(const imaging::Pixels& picture, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* pixel = picture.Row(y) + x * imaging::BytesPerPixel(picture.format);
  return pixel[0] + pixel[1] + pixel[2];
}

// Bright pixels in the top rows (the item's first line).
int InkInFirstLine(const imaging::Pixels& picture) {
  int ink = 0;
  for (std::uint32_t y = 0; y < 20 && y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) ink += Brightness(picture, x, y) > 3 * 128;
  }
  return ink;
}

// However the host ends, by a signal to it or to its process group (a
// terminal's Ctrl+C), it closes cleanly and the shell goes on answering.
TEST_F(TodayHostProcessTest, TheShellOutlivesTheHostHoweverTheHostEnds) {
  struct Case {
    const char* name;
    int signal;
    bool toGroup;
  };
  for (const Case& c : {Case{"SIGINT to the host", SIGINT, false}, Case{"SIGINT to its process group", SIGINT, true},
                        Case{"SIGTERM to the host", SIGTERM, false}}) {
    SCOPED_TRACE(c.name);
    auto host = StartHost();
    ASSERT_TRUE(host->Started());
    std::optional<process::ProcessHandle> shell;
    ASSERT_TRUE(WaitUntil([&] { return host->Running() && (shell = ShellProcess()).has_value(); }))
        << "no shell window; the host said: " << Errors(*host);
    EXPECT_NE(::getpgid(shell->Id()), host->Pid()) << "the shell is in the host's process group";

    ::kill(c.toGroup ? -host->Pid() : host->Pid(), c.signal);
    EXPECT_EQ(host->WaitForExit(lumvik_test::kExitTimeout), 0);
    // A shell that got the signal too would close within this time.
    EXPECT_FALSE(shell->WaitForExit(std::chrono::seconds(2))) << "the shell ended with the host";
    EXPECT_EQ(Run({"--home"}), 0) << "the shell took no line: " << LastErrors();
    EXPECT_EQ(Run({"--close"}), 0);
    EXPECT_TRUE(shell->WaitForExit(lumvik_test::kExitTimeout));
  }
}

// The host saves the Today screen each time the item paints: the whole
// screen, with the item's background where its window lies.
TEST_F(TodayHostProcessTest, TheHostSavesTheTodayScreenWhenTheItemPaints) {
  // The item draws its own background (black, white text) and stays idle: no shell.
  device::SetRoot(base_ / "device");
  winreg::testing::Reopen();
  for (const char16_t* name : {u"AutoLaunchToday", u"UseTodayWatermark"}) {
    ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, today::kShellSettingsKey, name, 0), winreg::S_OK);
  }
  winreg::testing::Reopen();
  device::SetRoot({});

  auto host = StartHost();
  // The first picture is of the item before its state is known (no line);
  // the idle item's repaint shows the tap text.
  std::optional<imaging::Pixels> screen;
  ASSERT_TRUE(WaitUntil([&] { return (screen = ReadPicture()) && InkInFirstLine(*screen) > 100; })) << Errors(*host);
  EXPECT_EQ(screen->width, 240u);
  EXPECT_EQ(screen->height, 320u);
  EXPECT_EQ(Brightness(*screen, 0, 0), 0) << "the item's background";
  EXPECT_EQ(Brightness(*screen, 0, 319), 3 * 255) << "the Today screen below the item";
  host->Signal(SIGTERM);
  EXPECT_EQ(host->WaitForExit(lumvik_test::kExitTimeout), 0);
  EXPECT_FALSE(ShellProcess().has_value());
}

}  // namespace
