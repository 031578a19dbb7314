// Start-up of the first instance in this process: the persistent setting
// "DisableNavigator" "true" keeps the navigation sensor closed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/main/startup.h"
#include "services/store/store.h"
#include "platform/device/device_path.h"
#include "platform/drivers/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/windows/windows.h"

namespace {

// InitInstance runs for real inside the test process, so the runtime folder, the device root and
// the registry value must all be in place before it is called. Whether the sensor was touched is
// read from the drivers' test control, as an open count and a mode that both stay 0.
TEST(StartupTest, DisableNavigatorTrueNeverOpensTheSensor) {
  // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/lumvik-startup-XXXXXX";
  const std::filesystem::path root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "runtime");
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
  setenv("LUMVIK_RUNTIME_DIR", (root / "runtime").c_str(), 1);
  // The final 0 keeps an EGL_PLATFORM that the environment already sets, while the runtime folder
  // above is overwritten.
  setenv("EGL_PLATFORM", "surfaceless", 0);
  device::SetRoot(root);
  winreg::testing::Reopen();
  winreg::RegistrySetString(winreg::HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik", u"DisableNavigator", u"true");
  drivers::testing::TestControl drivers;

  ASSERT_TRUE(Lumvik::InitInstance(nullptr, win::SW_SHOW));
  EXPECT_EQ(drivers.OpenCount(u"NAV1:"), 0);
  EXPECT_EQ(drivers.NavMode(), 0u);
  win::RECT rectangle;
  ASSERT_TRUE(win::GetWindowRect(win::FindWindow(Lumvik::kShellClassName, nullptr), &rectangle));
  EXPECT_EQ(rectangle.right - rectangle.left, 240);
  EXPECT_EQ(rectangle.bottom - rectangle.top, 268);
  EXPECT_EQ(rectangle.top, Lumvik::kShellWindowTop);
  std::uint32_t homeKey = 0;
  EXPECT_EQ(winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\ChangeHomeByPostMessage",
                                     u"Lumvik", &homeKey),
            0);
  EXPECT_EQ(homeKey, Lumvik::kHomeKeyMessage);
  // A second InitInstance finds the window and declines.
  EXPECT_FALSE(Lumvik::InitInstance(nullptr, win::SW_SHOW));
}

}  // namespace
