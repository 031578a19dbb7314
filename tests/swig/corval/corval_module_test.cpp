// Page scripts using "corval_svc" on a device without the operator's
// libraries: every call answers with its empty result and raises nothing;
// the status values, programs, overloads and read-only attributes.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "platform/lua/state.h"
#include "platform/process/test_control.h"
#include "swig/corval/corval_module.h"
#include "swig/machine_status/machine_status_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/status_fixture.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Drives the corval_svc bindings from Lua source and compares what the scripts leave behind with
// the expected text. A fresh Lua state with the module already required sits on top of
// StatusFixture's registry for each test. Scripts go through RunLua, where an empty return means
// that no error was raised; they store results in globals, which ExpectGlobals then compares as
// strings, while ExpectErrors pairs a failing statement with its message. Registry values and
// program launches are also set up or checked from C++, so both sides of the binding are covered.
class CorvalModuleTest : public StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    // The launch list is read back in full by the NavigateTo test, which expects exactly one
    // entry, so records from an earlier test must not carry over.
    process::testing::Reset();
    // Has to come before any script reaches OnValueChanged, whose type is looked up by name and on
    // which Connect is called.
    swigrt::DefineEventFaceClass();
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "corval_svc", Lumvik::Bindings::kCorvalModule.open);
    ASSERT_EQ(RunLua(L, "require 'corval_svc'"), "");
  }
  // Closing the state first finalises the bound objects that globals such as status or position
  // still hold while StatusFixture is still set up.
  void TearDown() override {
    CloseLuaState(L);
    StatusFixture::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(CorvalModuleTest, WithoutTheLibrariesEveryCallGivesItsEmptyResult) {
  // The wrapper is dropped and collected while categories still refers to the collection it
  // returned, so releasing the source must not break the result. The photo status is asked for
  // twice because a failed first lookup must not change the second answer: both give -1.
  ASSERT_EQ(RunLua(L,
                   "downloads = CorvalDownloadsWrapper()\n"
                   "count = downloads:GetCategoryCount()\n"
                   "categories = downloads:GetCategories()\n"
                   "listed = categories:GetCount()\n"
                   "kind = swig_type(categories)\n"
                   "fresh = downloads:NewContentAvailable()\n"
                   "updated = downloads:UpdateNow()\n"
                   "settings = downloads:LaunchSettings()\n"
                   "photo = CorvalPhotos_GetStatus('holiday.jpg')\n"
                   "photoAgain = CorvalPhotos_GetStatus('holiday.jpg')\n"
                   "downloads = nil\n"
                   "collectgarbage()"),
            "");
  ExpectGlobals(L, {{"count", "0"},
                    {"listed", "0"},
                    {"kind", "Lumvik::SimpleCollection<Lumvik::Operators::Corval::CorvalCategory > *"},
                    {"fresh", "false"},
                    {"updated", "false"},
                    {"settings", "false"},
                    {"photo", "-1"},
                    {"photoAgain", "-1"}});
}

TEST_F(CorvalModuleTest, CategoriesCollectionsAndTheirSpelling) {
  // One collection is built by the script and one is returned by the wrapper. Reading index 0 of
  // the empty one gives nil instead of raising an error.
  ASSERT_EQ(RunLua(L,
                   "collection = SimpleCollectionCorvalCategory()\n"
                   "downloads = CorvalDownloadsWrapper()\n"
                   "empty = downloads:GetCategories()\n"
                   "item = empty:GetItem(0)\n"
                   "before = collection:GetCount()"),
            "");
  ExpectGlobals(L, {{"item", "nil"}, {"before", "0"}});
  // The object before the colon counts as argument 1, so a wrong first parameter is reported as
  // argument 2. A whole collection is refused where a single category is expected.
  ExpectErrors(L, {{"downloads:GetNextThumbnail(nil)", "Invalid argument 2"},
                   {"downloads:LaunchCategory(collection)", "Invalid argument 2"}});
}

TEST_F(CorvalModuleTest, StatusValuesReadTheEditionSettings) {
  // The two values sit in different hives, user and machine, and the script reads both through one
  // status object. The stored 5 reads back as 0, which is not ClockTypes_None either, since that
  // constant is 2; the path comes back unchanged.
  SetDword(kUser, u"Software\\Qor\\Lumvik\\Corval", u"ClockType", 5);
  SetString(kMachine, u"Software\\Qor\\Lumvik\\Corval", u"CallPlanPath", u"\\Windows\\plan.exe");
  ASSERT_EQ(RunLua(L,
                   "status = CorvalStatus()\n"
                   "clock = status.ClockType.Value\n"
                   "clockKind = swig_type(status.ClockType)\n"
                   "plan = status.CallPlanPath:GetValue()\n"
                   "position = status.AnalogXPosition\n"
                   "status = nil\n"
                   "collectgarbage()\n"
                   "position.Value = 12\n"  // the value keeps its status object alive
                   "stored = position:GetValue()\n"
                   "exists = position.Exists\n"
                   "changed = swig_type(position.OnValueChanged)"),
            "");
  ExpectGlobals(L, {{"clock", "0"},
                    {"clockKind",
                     "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Operators::Corval::ClockTypes::Value > *"},
                    {"plan", "\\Windows\\plan.exe"},
                    {"stored", "12"},
                    {"exists", "true"},
                    {"changed", "calvane::detail::ILuaEvent *"}});
  // Reading the registry from C++ proves that the script's assignment of 12 reached the store and
  // was not just remembered by the value object.
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik\\Corval", u"AnalogXPosition"), 12u);
  // The module's own classes let the read-only setter answer; what CorvalStatus
  // inherits from MachineStatus, and the values of machine_status_svc's
  // classes, name the attribute.
  ExpectErrors(L, {{"CorvalStatus().ClockType = 1", "This variable is immutable"},
                   {"CorvalStatus().ClockType.Exists = true", "This variable is immutable"},
                   {"CorvalStatus().SystemVolume = 1", "Attempt to set immutable variable: SystemVolume"},
                   {"CorvalStatus().AnalogXPosition.Exists = true", "Attempt to set immutable variable: Exists"}});
}

TEST_F(CorvalModuleTest, NavigateToStartsProgramsAndRefusesAPlainString) {
  // Two locations are visited but only one launch is recorded, so one of these calls completes
  // without starting a program and without raising an error.
  ASSERT_EQ(RunLua(L, "Corval_NavigateTo(CorvalLocation_MyDocuments)\nCorval_NavigateTo(CorvalLocation_HomeTab)"), "");
  const auto launches = process::testing::Launches();
  // A fatal assertion, because the next line indexes the first element and must not run on an
  // empty list.
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "fexplore.exe");
  ExpectGlobals(L, {{"ClockTypes_None", "2"}, {"CorvalLocation_DeviceStatus", "1"}});
  // Both calls fail in overload selection: one has a string as its second argument, the other has
  // no arguments at all.
  ExpectErrors(L, {{"Corval_NavigateTo(1, 'text')", "No matching function for overloaded 'Corval_NavigateTo'"},
                   {"Corval_NavigateTo()", "No matching function for overloaded 'Corval_NavigateTo'"}});
}

TEST_F(CorvalModuleTest, StatusValuesWorkBesideTheDeviceStatusModule) {
  Lumvik::PreloadScriptModule(L, "machine_status_svc", Lumvik::Bindings::kMachineStatusModule.open);
  // The second module is opened after corval_svc, and status values must still work. The
  // metatables of two values from separate status objects are compared for identity, so both must
  // share one class instead of each getting its own. A search path that the test never stored
  // reads as an empty string.
  ASSERT_EQ(RunLua(L,
                   "require 'machine_status_svc'\n"
                   "status = CorvalStatus()\n"
                   "status.DigitalYPosition.Value = 4\n"
                   "position = status.DigitalYPosition.Value\n"
                   "sameClass = getmetatable(status.DigitalYPosition) ==\n"
                   "            getmetatable(CorvalStatus().DigitalXPosition)\n"
                   "path = status.SearchPath.Value"),
            "");
  ExpectGlobals(L, {{"position", "4"}, {"sameClass", "true"}, {"path", ""}});
}

// Status values a script keeps outlive their status object; the status has
// its device-status members though no other module opened.
TEST_F(CorvalModuleTest, KeptObjectsOutliveTheirSource) {
  // Each row holds a script that keeps an object, a script to run afterwards, an expression and
  // its expected text. The second is empty here because the status object is a temporary that no
  // global names. The volume row only asks that Exists can be read, whatever its value.
  swigtest::ExpectKept(
      L, {{"volume = CorvalStatus().SystemVolume", "", "swig_type(volume) .. ' ' .. tostring(volume.Exists ~= nil)",
           "Lumvik::Services::RegistryValue<unsigned int,unsigned int > * true"},
          {"sync = CorvalStatus().ForceRegistrySync", "", "type(sync)", "function"},
          {"face = CorvalStatus().ClockType.OnValueChanged", "", "tostring(face:Connect(print))", "true"}});
}

}  // namespace
