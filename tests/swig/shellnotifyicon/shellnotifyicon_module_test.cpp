// Page scripts using "shellnotifyicon_svc" with a second process playing the
// tray proxy: the script sees the proxy's icon after its update event, taps
// it, and the owner's window in the other process receives the callback; and
// what a script keeps of a tray object it lets go.
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "platform/lua/state.h"
#include "services/shell_notify_icon/tray_icon_block.h"
#include "swig/shellnotifyicon/shellnotifyicon_module.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/support/helper_process.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::Global;
using swigtest::RunLua;

class ShellNotifyIconModuleTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    runtime_ = root_ / "runtime";
    std::filesystem::create_directories(runtime_);
    std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
    ::setenv("LUMVIK_RUNTIME_DIR", runtime_.c_str(), 1);
    ::setenv("LUMVIK_DEVICE_ROOT", root_.c_str(), 1);
    imaging_test::WriteFile(root_ / "bell.png",
                            imaging_test::Encoded(imaging::codecs::Container::Png, imaging_test::Gradient(8, 8)));
    swigrt::DefineEventFaceClass();
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "shellnotifyicon_svc", Lumvik::Bindings::kShellNotifyIconModule.open);
    ASSERT_EQ(RunLua(L, "require 'shellnotifyicon_svc'"), "");
  }
  void TearDown() override {
    CloseLuaState(L);
    ::shm_unlink(Lumvik::Services::ShellNotifyIcon::TrayBlockName().c_str());
    ::unsetenv("LUMVIK_RUNTIME_DIR");
    ::unsetenv("LUMVIK_DEVICE_ROOT");
    RegistryFixture::TearDown();
  }
  std::filesystem::path runtime_;
  MainDispatcher ui_;
  lua_State* L = nullptr;
};

TEST_F(ShellNotifyIconModuleTest, AnIconOfAnotherProcessIsShownAndTapped) {
  ASSERT_EQ(RunLua(L,
                   "tray = CShellNotifyIcon()\n"
                   "updates = 0\n"
                   "tray.OnUpdate:Connect(function() updates = updates + 1 end)\n"
                   "tray:Initialize()\n"
                   "before = tray:GetIconImage(0)"),
            "");
  ExpectGlobals(L, {{"updates", "1"}, {"before", "nil"}});

  lumvik_test::HelperProcess proxy(TRAY_PROXY_PATH, {"2", "77", "32790", "\\bell.png"});
  ASSERT_EQ(proxy.ReadLine(), "ready");
  ASSERT_TRUE(
      ui_.RunUntil([&] { return RunLua(L, "shown = tray:GetIconImage(0) ~= nil") + Global(L, "shown") == "true"; }));
  EXPECT_NE(Global(L, "updates"), "1");
  ASSERT_EQ(RunLua(L,
                   "image = tray:GetIconImage(0)\n"
                   "width = image:GetWidth()\n"
                   "others = tostring(tray:GetIconImage(1)) .. tostring(tray:GetIconImage(-1))\n"
                   "tray:SendEvent(3)\n"
                   "tray:SendEvent(0)"),
            "");
  ExpectGlobals(L, {{"width", "32"}, {"others", "nilnil"}});
  EXPECT_EQ(proxy.ReadLine(), "tapped 77 513");
  EXPECT_EQ(proxy.WaitForExit(), 0);
  ExpectErrors(L, {{"tray.OnUpdate = nil", "Attempt to set immutable variable: OnUpdate"},
                   {"tray.GetIconImage(nil, 0)", "Invalid argument 1"}});
}

// Each case holds an object of a tray object, lets go of the tray object,
// collects and uses the object: the image is shared, the face keeps its tray.
TEST_F(ShellNotifyIconModuleTest, KeptObjectsOutliveTheirTrayObject) {
  lumvik_test::HelperProcess proxy(TRAY_PROXY_PATH, {"2", "77", "32790", "\\bell.png"});
  ASSERT_EQ(proxy.ReadLine(), "ready");
  swigtest::ExpectKept(L, {// an icon image
                           {"local tray = CShellNotifyIcon()\ntray:Initialize()\nkept = tray:GetIconImage(0)", "",
                            "kept:GetWidth()", "32"},
                           // the update event
                           {"kept = CShellNotifyIcon().OnUpdate", "", "kept:Connect(function() end)", "true"}});
  ASSERT_EQ(RunLua(L, "local tray = CShellNotifyIcon()\ntray:Initialize()\ntray:SendEvent(0)"), "");
  EXPECT_EQ(proxy.ReadLine(), "tapped 77 513");
  EXPECT_EQ(proxy.WaitForExit(), 0);
}

}  // namespace
