// Page scripts using "Kinring_manager_svc": the people and settings on a
// device without the feature's registry values, an update event reaching a
// script handler, the ellipse and the small services.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/lua/state.h"
#include "platform/registry/registry.h"
#include "swig/kinring_manager/kinring_manager_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Gives each test a fresh Lua state with the module open and one QorKinring in the global kinring.
// The test thread doubles as the UI thread, so a posted event reaches its script handler when a
// test runs ui_. No engine face is opened here, so SetUp defines the event face class itself.
class KinringModuleTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    swigrt::DefineEventFaceClass();
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "Kinring_manager_svc", Lumvik::Bindings::kKinringManagerModule.open);
    ASSERT_EQ(RunLua(L, "require 'Kinring_manager_svc'\nkinring = QorKinring()"), "");
  }
  void TearDown() override {
    // Closing the state finalizes what the script still holds, kinring included, so the registry
    // fixture goes down after it.
    CloseLuaState(L);
    RegistryFixture::TearDown();
  }
  MainDispatcher ui_;
  debugout::DebugOutputCapture trace_;
  lua_State* L = nullptr;
};

TEST_F(KinringModuleTest, WithoutTheFeaturesValuesTheDefaultsAnswer) {
  sysclock::ManualClock clock(70000);
  ASSERT_EQ(RunLua(L,
                   "name = kinring:GetContactName(1)\n"
                   "missed = kinring:GetMissedCallCount(6)\n"
                   "threshold = kinring:GetCarouselThreshold()\n"
                   "minimized = kinring:GetMinimizedEnabled()\n"
                   "wheel = kinring:GetWheelFilterCount()\n"
                   "ticks = kinring:GetTickCount()\n"
                   "whole = kinring:ToInteger(-2.5)\n"
                   "kinring:NotifyRvxService(2, Rvx_MOP_SMS)\n"
                   "ellipse = Ellipse(100, 50)\n"
                   "ellipse:SetCenter(120, 80)\n"
                   "x = math.floor(ellipse:GetPosX(180) + 0.5)\n"
                   "y = math.floor(ellipse:GetPosY(0) + 0.5)"),
            "");
  // The clock stands at 70000 and the tick count answers 70000 - 65536 = 4464, cut to 16 bits.
  // ToInteger drops the fraction towards zero, where a floor would give -3. The ellipse's x at 180
  // is the centre plus the first radius, 120 + 100 = 220.
  ExpectGlobals(L, {{"name", ""},
                    {"missed", "0"},
                    {"threshold", "110"},
                    {"minimized", "false"},
                    {"wheel", "10"},
                    {"ticks", "4464"},
                    {"whole", "-2"},
                    {"x", "220"},
                    {"y", "80"},
                    {"Rvx_MOP_SETTINGS", "10"}});
  // Called with a dot, GetContactName takes the Ellipse as its object, and the class check refuses
  // it.
  ExpectErrors(L, {{"kinring.OnRvxUpdate = 1", "This variable is immutable"},
                   {"kinring.GetContactName(Ellipse(1, 1), 0)", "Invalid argument 1"}});
}

TEST_F(KinringModuleTest, AnUpdateReachesTheScriptHandlerWithOne) {
  ASSERT_EQ(RunLua(L, "kinring.OnRvxUpdate:Connect(function(value) got = value end)"), "");
  // The name goes in before LastUpdate changes, so it is there for a contact read after the
  // update.
  ASSERT_EQ(winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, u"\\Software\\Qor\\Rvx\\Lumvik\\0", u"Name", u"Ann"),
            winreg::S_OK);
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"\\Software\\Qor\\Rvx\\Lumvik", u"LastUpdate", 1),
            winreg::S_OK);
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "got") == "1"; }));
  ASSERT_EQ(RunLua(L, "name = kinring:GetContactName(0)\nkinring = nil\ncollectgarbage()"), "");
  ExpectGlobals(L, {{"name", "Ann"}});
}

// Event faces kept after their object is dropped and collected keep it.
TEST_F(KinringModuleTest, KeptEventFacesOutliveTheirObject) {
  // The first case stores nothing but the face, so its object is already let go and the change
  // script is empty. Disconnect answers true because it finds the print connected just before.
  swigtest::ExpectKept(
      L, {{"face = QorKinring().OnRvxUpdate", "", "tostring(face:Connect(print)) .. tostring(face:Disconnect(print))",
           "truetrue"},
          {"face = kinring.OnMinimizeModeUpdate", "kinring = nil", "tostring(face:Connect(print))", "true"}});
}

}  // namespace
