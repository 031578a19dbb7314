/*
 * Checks how device paths with backslashes translate to host paths under a root folder and back,
 * and then the clock and the debug output. The DevicePaths tests share a fixture that builds a
 * small folder tree and installs it with device::SetRoot, so that mapping runs against real files
 * and links. The remaining tests need no tree: one steers the root through the environment, the
 * others create a manual clock or an output capture and check it against the free functions.
 */
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"

namespace fs = std::filesystem;

namespace {

class DevicePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's tree.
    root = fs::temp_directory_path() / ("lumvik-device-" + std::to_string(::getpid()));
    fs::create_directories(root / "Windows" / "Start Menu");
    fs::create_directories(root / "qor" / "databases");
    std::ofstream(root / "Windows" / "lumvik.xml") << "x";
    device::SetRoot(root);
  }
  void TearDown() override {
    // Replaced before the tree is deleted, so the device layer is not left pointing at a removed
    // folder.
    device::SetRoot({});
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(DevicePaths, MapsBackslashesAndMatchesNamesWithoutCase) {
  struct Case {
    const char16_t* devicePath;
    fs::path expected;  // relative to the root
  } cases[] = {
      {u"\\Windows\\lumvik.xml", "Windows/lumvik.xml"},
      {u"\\windows\\LUMVIK.XML", "Windows/lumvik.xml"},
      {u"qor\\databases\\cities.db", "qor/databases/cities.db"},  // missing file keeps its name
      {u"\\WINDOWS\\start menu\\x.lnk", "Windows/Start Menu/x.lnk"},
      {u"/Windows/./lumvik.xml", "Windows/lumvik.xml"},
      {u"\\", ""},
  };
  for (const Case& c : cases) {
    auto mapped = device::MapPath(c.devicePath);
    ASSERT_TRUE(mapped.has_value());
    // Joining an empty path would add a trailing separator and no longer compare equal to root, so
    // the case for the root itself is compared directly.
    EXPECT_EQ(*mapped, c.expected.empty() ? root : root / c.expected);
  }
}

TEST_F(DevicePaths, RefusesParentFolders) {
  for (const char16_t* path : {u"..\\etc\\passwd", u"\\Windows\\..\\..\\x", u"a/../b", u".."})
    EXPECT_FALSE(device::MapPath(path).has_value());
}

// Links are followed while they stay under the root, wherever they point
// from; one that leads out of it (or a loop) maps to nothing.
TEST_F(DevicePaths, FollowsOnlyLinksThatStayUnderTheRoot) {
  // A sibling whose text begins with the root's own path: comparing plain string prefixes would
  // wrongly count it as inside.
  const fs::path outside = root.string() + "-outside";
  fs::create_directories(outside);
  fs::create_symlink("../qor", root / "Windows" / "up");
  fs::create_symlink(root / "qor", root / "absolute");
  fs::create_symlink("lumvik.xml", root / "Windows" / "file-link");
  fs::create_symlink(outside, root / "out");
  // Relative targets start from the link's own folder. From Windows, "../.." is the parent of the
  // root, while "../qor" above stays inside it.
  fs::create_symlink("../..", root / "Windows" / "above");
  // The target is never created, so a link that leads outside must be refused even when it
  // dangles.
  fs::create_symlink(outside / "secret", root / "secret-link");
  fs::create_symlink("loop", root / "loop");
  struct Case {
    const char16_t* devicePath;
    std::optional<fs::path> expected;  // relative to the root
  } cases[] = {
      {u"\\Windows\\up\\databases\\cities.db", fs::path("qor/databases/cities.db")},
      {u"\\ABSOLUTE\\databases", fs::path("qor/databases")},
      {u"\\Windows\\file-link", fs::path("Windows/file-link")},  // the link itself
      {u"\\Windows\\up", fs::path("Windows/up")},
      {u"\\out\\victim.txt", std::nullopt},
      {u"\\out", std::nullopt},
      {u"\\Windows\\above\\x", std::nullopt},
      {u"\\secret-link", std::nullopt},
      {u"\\loop\\x", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto mapped = device::MapPath(c.devicePath);
    EXPECT_EQ(mapped, c.expected ? std::optional<fs::path>(root / *c.expected) : std::nullopt)
        << fs::path(c.devicePath).string();
  }
  // Lies beside the root, so TearDown would not remove it.
  fs::remove_all(outside);
}

TEST_F(DevicePaths, GivesTheDeviceFormOfPathsUnderTheRoot) {
  EXPECT_EQ(device::ToDevicePath(root / "Windows" / "lumvik.xml"), u"\\Windows\\lumvik.xml");
  EXPECT_EQ(device::ToDevicePath(root), u"\\");
  EXPECT_FALSE(device::ToDevicePath("/etc/passwd").has_value());
}

TEST(DeviceRoot, EnvironmentOverridesTheDemoDevice) {
  ::setenv("LUMVIK_DEVICE_ROOT", "/tmp/some-device", 1);
  // Root follows the variable at the time of the call: the same function gives the demo folder
  // once the variable is gone.
  EXPECT_EQ(device::Root(), fs::path("/tmp/some-device"));
  ::unsetenv("LUMVIK_DEVICE_ROOT");
  EXPECT_EQ(device::Root().filename(), "demo");
}

TEST(Clock, ManualClockStandsStillUntilAdvanced) {
  sysclock::ManualClock clock(5000);
  EXPECT_EQ(sysclock::GetTickCount(), 5000u);
  auto start = sysclock::Now();
  // Both readings move together: 5000 + 250 gives the tick count 5250, and Now advances by the
  // same 250 ms.
  clock.Advance(std::chrono::milliseconds(250));
  EXPECT_EQ(sysclock::GetTickCount(), 5250u);
  EXPECT_EQ(sysclock::Now() - start, std::chrono::milliseconds(250));
}

TEST(DebugOutput, CaptureCollectsWritesInUtf8) {
  debugout::DebugOutputCapture capture;
  debugout::Write(u"Qor \u0434\n");
  debugout::WriteUtf8("more");
  // U+0434 is the two bytes D0 B4 in UTF-8. Both kinds of write land in one buffer in call order,
  // with nothing added between them.
  EXPECT_EQ(capture.Text(), "Qor \xD0\xB4\nmore");
  capture.Clear();
  EXPECT_EQ(capture.Text(), "");
}

}  // namespace
