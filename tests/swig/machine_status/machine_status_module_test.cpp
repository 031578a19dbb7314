// Page scripts using "machine_status_svc": device values read, written and
// watched (also when another process changes them), values that outlive the
// script's status object, radio and flight-mode switches through the
// platform, ring tones, communication settings with their requirement
// vectors, and the enumeration constants.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "platform/library/test_control.h"
#include "platform/lua/state.h"
#include "swig/machine_status/machine_status_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/status_fixture.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::Global;
using swigtest::RunLua;

// Runs page scripts in a plain Lua state on top of the registry and telephony that StatusFixture
// sets up. A test seeds registry values, runs a script that leaves its results in Lua globals,
// then compares those globals and what reached the registry or the platform. A result has to be a
// global, because a script's locals are gone once RunLua returns.
class MachineStatusModuleTest : public StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    // OnValueChanged hands scripts an event face, whose class comes from here and not from the
    // module under test, so it is defined before the module is opened.
    swigrt::DefineEventFaceClass();
    L = CreateLuaState();
    // This registers the opener under a name, and the require below runs it, so both have to spell
    // the name alike.
    Lumvik::PreloadScriptModule(L, "machine_status_svc", Lumvik::Bindings::kMachineStatusModule.open);
    ASSERT_EQ(RunLua(L, "require 'machine_status_svc'"), "");
  }
  void TearDown() override {
    // Closing the state finalizes the status objects and values a script left in globals, so it
    // happens while the base fixture's registry and platform are still up.
    CloseLuaState(L);
    StatusFixture::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(MachineStatusModuleTest, ValuesReadTheRegistryAndWriteThroughTheirWriters) {
  // A colour read without a registry value and written back stores the default's raw value.
  ASSERT_EQ(RunLua(L, "local status = MachineStatus(); status.FadeColor.Value = status.FadeColor.Value"), "");
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"FadeColor"), 0xFFu);
  // One dword feeds two readings. Bits 16 and up hold 0x50, which is the battery life of 80, and
  // the low half, 2, makes BatteryCharging read true.
  SetDword(kMachine, u"System\\State\\Battery", u"Main", 0x00500002);
  SetString(kMachine, u"System\\State\\Phone", u"Current Operator Name", u"Vostra");
  // The bytes run alpha, red, green, blue from the top: 0x80 gives the alpha of 128 and 0x10 the
  // red of 16 expected below.
  SetDword(kUser, u"Software\\Qor\\Lumvik", u"FadeColor", 0x80102030);
  // Two status objects are used so that a write through one is read through the other, which works
  // only if the value goes through the registry. MissedCalls is deliberately not seeded: Exists is
  // false first and turns true with the write.
  ASSERT_EQ(RunLua(L,
                   "status = MachineStatus()\n"
                   "other = MachineStatus()\n"
                   "battery = status.BatteryLife.Value\n"
                   "charging = status.BatteryCharging:GetValue()\n"
                   "operator = status.MobileOperator.Value\n"
                   "color = status.FadeColor.Value\n"
                   "red, alpha = color.r, color.a\n"
                   "missedBefore = status.MissedCalls.Exists\n"
                   "status.MissedCalls.Value = 3\n"
                   "missed = other.MissedCalls.Value\n"
                   "missedAfter = other.MissedCalls.Exists\n"
                   "kinds = swig_type(status.BatteryLife) .. '|' .. swig_type(status.WifiOn) .. '|' ..\n"
                   "        swig_type(status.RingMode) .. '|' .. swig_type(status.AlarmDays_0)"),
            "");
  // Globals are compared as text, so numbers and booleans are written as strings here. The four
  // kinds differ in the stored type and the type a script reads, such as a dword read as a bool or
  // binary data read as an unsigned char.
  ExpectGlobals(L, {{"battery", "80"},
                    {"charging", "true"},
                    {"operator", "Vostra"},
                    {"red", "16"},
                    {"alpha", "128"},
                    {"missedBefore", "false"},
                    {"missed", "3"},
                    {"missedAfter", "true"},
                    {"kinds",
                     "Lumvik::Services::RegistryValue<unsigned int,unsigned int > *|"
                     "Lumvik::Services::RegistryValue<unsigned int,bool > *|"
                     "Lumvik::Services::RegistryValue<Lumvik::string,Lumvik::Services::RingModeType::Value > *|"
                     "Lumvik::Services::RegistryValue<Lumvik::Services::BinaryRegistryData,unsigned char > *"}});
  EXPECT_EQ(GetDword(kUser, u"System\\State\\Phone", u"Missed Call Count"), 3u);
  // An ordinary assignment is refused with the name of the attribute. The last case fetches the
  // setter from the metatable and calls it directly, which gets past that check and meets the
  // setter's own refusal with its different text.
  ExpectErrors(L,
               {{"status.SystemVolume = 1", "Attempt to set immutable variable: SystemVolume"},
                {"status.BatteryLife.Exists = true", "Attempt to set immutable variable: Exists"},
                {"status.BatteryLife.OnValueChanged = nil", "Attempt to set immutable variable: OnValueChanged"},
                {"SettingsItem().Type = 1", "Attempt to set immutable variable: Type"},
                {"SettingsItem().Requirements = nil", "Attempt to set immutable variable: Requirements"},
                {"SettingsItemManager().OnEnabledChanged = nil", "Attempt to set immutable variable: OnEnabledChanged"},
                {"getmetatable(status)['.set'].SystemVolume(status, 1)", "This variable is immutable"}});
}

TEST_F(MachineStatusModuleTest, ValuesAndTheirEventFacesKeepTheirStatusObjectAlive) {
  // The value and the face come from two separate temporary status objects, so each must hold its
  // own source. The collection runs twice because Lua frees a finalized object only in a cycle
  // after the one that ran its finalizer. At the end the face is dropped with its handler still
  // connected, and collecting it must raise no error.
  ASSERT_EQ(RunLua(L,
                   "value = MachineStatus().MissedCalls\n"
                   "face = MachineStatus().SignalStrength.OnValueChanged\n"
                   "collectgarbage()\n"
                   "collectgarbage()\n"
                   "value.Value = 9\n"
                   "read = value.Value\n"
                   "connected = face:Connect(function() end)\n"
                   "face = nil\n"
                   "collectgarbage()"),
            "");
  ExpectGlobals(L, {{"read", "9"}, {"connected", "true"}});
}

TEST_F(MachineStatusModuleTest, AChangeByAnotherProcessReachesTheScriptHandler) {
  // The handler takes no argument and reads the value again. Since seen starts at -1 and nothing
  // but the handler assigns it later, 42 proves both that the handler ran and that it read the new
  // value.
  ASSERT_EQ(RunLua(L,
                   "status = MachineStatus()\n"
                   "seen = -1\n"
                   "status.SignalStrength.OnValueChanged:Connect(function()\n"
                   "  seen = status.SignalStrength.Value\n"
                   "end)"),
            "");
  // The handler has to be connected before the tool writes. The notification then reaches the
  // script through dispatching, so the test dispatches until the global changes instead of
  // checking it at once.
  ASSERT_EQ(RunTool({"set", "HKLM\\System\\State\\Phone", "Signal Strength Raw", "dword", "42"}), 0);
  EXPECT_TRUE(DispatchUntil([&] { return Global(L, "seen") == "42"; }));
}

TEST_F(MachineStatusModuleTest, RadiosAndFlightModeSwitchThroughThePlatform) {
  ASSERT_EQ(RunLua(L,
                   "status = MachineStatus()\n"
                   "status.PhoneRadioOn.Value = false\n"
                   "status.FlightModeOff.Value = false"),
            "");
  // FlightModeOff is a negated switch: false turns flight mode on and arrives as a wireless state
  // of 0. The single radio change belongs to PhoneRadioOn, so the count also shows that the
  // flight-mode write asks for no radio change of its own.
  const auto radios = telephony_.RadioChanges();
  ASSERT_EQ(radios.size(), 1u);
  EXPECT_EQ(radios[0].state, 0u);
  EXPECT_EQ(telephony_.WirelessStateChanges(), std::vector<std::uint32_t>{0});
}

// The radios keep their state in the very bits the readings read, and leave
// the value's other bits alone.
TEST_F(MachineStatusModuleTest, RadioWritesAreReadBackFromTheirStateBits) {
  // Bit 0x10 stands for a phone radio that is off, so writing true clears it and 0x14 becomes 0x4.
  // The 0x4 here, the 0x1 for WiFi and the 0x8 for Bluetooth are neighbouring bits that must
  // survive the writes.
  SetDword(kMachine, u"System\\State\\Phone", u"Status", 0x10 | 0x4);
  SetDword(kMachine, u"System\\State\\Hardware", u"WiFi", 0x1);
  SetDword(kMachine, u"System\\State\\Hardware", u"Bluetooth", 0x8);
  // The modes are ordered so that Discoverable is entered from both Connectable and Off. None
  // reads back as 1, the same as Off, which gives 2,3,1,3,1,2,1. The script ends with Bluetooth
  // and WiFi off so that their dwords can be compared with the seeds.
  ASSERT_EQ(
      RunLua(L,
             "status = MachineStatus()\n"
             "status.WifiOn.Value = true\n"
             "wifi = tostring(status.WifiOn.Value)\n"
             "status.PhoneRadioOn.Value = true\n"
             "phone = tostring(status.PhoneRadioOn.Value)\n"
             "local seen = {}\n"
             "for _, mode in ipairs({BluetoothConnectionStatus_Connectable, BluetoothConnectionStatus_Discoverable,\n"
             "    BluetoothConnectionStatus_Off, BluetoothConnectionStatus_Discoverable,\n"
             "    BluetoothConnectionStatus_None, BluetoothConnectionStatus_Connectable,\n"
             "    BluetoothConnectionStatus_Off}) do\n"
             "  status.BluetoothStatus.Value = mode\n"
             "  seen[#seen + 1] = status.BluetoothStatus.Value\n"
             "end\n"
             "bluetooth = table.concat(seen, ',')\n"
             "status.WifiOn.Value = false\n"
             "wifiOff = tostring(status.WifiOn.Value)"),
      "");
  ExpectGlobals(L, {{"wifi", "true"}, {"phone", "true"}, {"bluetooth", "2,3,1,3,1,2,1"}, {"wifiOff", "false"}});
  EXPECT_EQ(GetDword(kMachine, u"System\\State\\Phone", u"Status"), 0x4u);
  EXPECT_EQ(GetDword(kMachine, u"System\\State\\Hardware", u"WiFi"), 0x1u);
  EXPECT_EQ(GetDword(kMachine, u"System\\State\\Hardware", u"Bluetooth"), 0x8u);
}

TEST_F(MachineStatusModuleTest, RingTonesAreListedForScripts) {
  const std::filesystem::path file = root_ / "Windows/Rings/Chime.wav";
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script lists the directory.
  std::ofstream(file) << "RIFF";
  library::testing::TestControl libraries;
  // The tone is read after its list has been dropped and collected, so it must not depend on the
  // list staying reachable from the script. The path is unescaped twice, by C++ and then by Lua,
  // which leaves single backslashes.
  ASSERT_EQ(RunLua(L,
                   "tones = RingToneManager():GetAllRingtones()\n"
                   "collectgarbage()\n"
                   "first = tones:GetItem(0)\n"
                   "tones = nil\n"
                   "collectgarbage()\n"
                   "name = first.DisplayName\n"
                   "mine = RingTone()\n"
                   "mine.FilePath = '\\\\Windows\\\\Rings\\\\Chime.wav'\n"
                   "path = mine.FilePath"),
            "");
  // The display name is the file name without its extension.
  ExpectGlobals(L, {{"name", "Chime"}, {"path", "\\Windows\\Rings\\Chime.wav"}});
}

TEST_F(MachineStatusModuleTest, SettingsItemsAndTheirRequirementVectors) {
  // Index 4 is the last item, and an index past the end gives nil rather than an error. Numbers
  // stored in a requirement vector lose their fraction and are not rounded: 2.9 and 3 are pushed,
  // then element 0 becomes 1.5, kept as 1, so front, element 1 and back read 1,3,3. The largest
  // size reaches a script as -1, so it cannot serve as a loop bound.
  ASSERT_EQ(RunLua(L,
                   "items = SettingsItemManager():GetAllSettingsItems()\n"
                   "collectgarbage()\n"
                   "last, beyond = items:GetItem(4) ~= nil, items:GetItem(5)\n"
                   "phone = items:GetItem(1)\n"
                   "kind = phone.Type\n"
                   "needs = phone.Requirements\n"
                   "items = nil\n"
                   "collectgarbage()\n"
                   "size = needs:size()\n"
                   "limit = needs:max_size()\n"
                   "fresh = SettingsItem().Requirements\n"
                   "wasEmpty = fresh:empty()\n"
                   "fresh:push_back(2.9)\n"
                   "fresh:push_back(3)\n"
                   "fresh:__setitem(0, 1.5)\n"
                   "values = fresh:front() .. ',' .. fresh:__getitem(1) .. ',' .. fresh:back()\n"
                   "fresh:pop_back()\n"
                   "fresh:clear()\n"
                   "cleared = fresh:size()"),
            "");
  ExpectGlobals(L, {{"last", "true"},
                    {"beyond", "nil"},
                    {"kind", "2"},
                    {"size", "1"},
                    {"limit", "-1"},
                    {"wasEmpty", "true"},
                    {"values", "1,3,3"},
                    {"cleared", "0"}});
  // These run on globals left by the script above: needs holds one element, so its size is the
  // first index out of range, and fresh was cleared. Reading or popping an empty C++ vector is
  // undefined, so the binding has to raise an error before it touches the vector.
  ExpectErrors(L, {{"needs:__getitem(needs:size())", "SWIG_IndexError:in vector::__getitem__()"},
                   {"needs:__getitem(-1)", "SWIG_IndexError:in vector::__getitem__()"},
                   {"needs:__setitem(5, 1)", "SWIG_IndexError:in vector::__setitem__()"},
                   {"fresh:pop_back()", "SWIG_IndexError:in vector::pop_back()"},
                   {"fresh:front()", "SWIG_IndexError:in vector::front()"}});
}

TEST_F(MachineStatusModuleTest, EnumerationsAreGlobalConstants) {
  // No prefix is the beginning of another, so a constant is counted once, and the number check
  // passes over functions and class tables that share a prefix. The counter exists before the loop
  // because Lua forbids adding new fields to a table while pairs walks it. Adding or removing an
  // enumerator changes the expected 44.
  ASSERT_EQ(RunLua(L,
                   "count = 0\n"
                   "for name, value in pairs(_G) do\n"
                   "  for _, prefix in ipairs({'NetworkType_', 'BluetoothConnectionStatus_', 'VolumeLevel_',\n"
                   "      'RingModeType_', 'BusyStatus_', 'Profile_', 'SettingType_', 'SettingsRequirements_'}) do\n"
                   "    if type(value) == 'number' and name:sub(1, #prefix) == prefix then count = count + 1 end\n"
                   "  end\n"
                   "end\n"
                   "phone = MachineStatus_GetPhoneNumber()"),
            "");
  // A name that is not defined reads as "nil", which is how SyncConfigured is shown to be absent
  // from the script's constants.
  ExpectGlobals(L, {{"count", "44"},
                    {"NetworkType_HSDPA", "8"},
                    {"VolumeLevel_Loud", "3"},
                    {"RingModeType_RingOnce", "7"},
                    {"SettingType_MicrosoftPush", "6"},
                    {"SettingsRequirements_CellularRadioOn", "3"},
                    {"SettingsRequirements_SyncConfigured", "nil"},
                    {"phone", ""}});
}

// Values, event faces, ring tones and settings items a script keeps outlive
// the objects and collections they came from; an item keeps its collection
// alive until the item itself is collected.
TEST_F(MachineStatusModuleTest, KeptObjectsOutliveTheirSource) {
  library::testing::TestControl libraries;
  // Each row gives the script that makes the object, a script that disturbs its source, the
  // expression then read and its expected text. The rows share one Lua state, and "item = nil"
  // relies on the row before it. That row holds the collection in a table with weak values, which
  // shows whether it is alive without keeping it alive.
  swigtest::ExpectKept(
      L,
      {{"value = MachineStatus().SystemVolume", "", "type(value.Value)", "number"},
       {"face = MachineStatus().WifiOn.OnValueChanged", "", "tostring(face:Connect(print))", "true"},
       {"item = SettingsItemManager():GetAllSettingsItems():GetItem(1)", "", "type(item.Type)", "number"},
       {"needs = SettingsItemManager():GetAllSettingsItems():GetItem(1).Requirements", "", "needs:size() >= 0", "true"},
       {"local all = SettingsItemManager():GetAllSettingsItems()\n"
        "collection = setmetatable({all}, {__mode = 'v'})\n"
        "item = all:GetItem(1)",
        "", "tostring(collection[1] ~= nil) .. ' ' .. item.Type", "true 2"},
       {"item = nil", "", "tostring(collection[1])", "nil"},
       {"tone = RingTone()\ntone.DisplayName = 'Mine'", "local all = RingToneManager():GetAllRingtones()",
        "tone.DisplayName", "Mine"}});
}

}  // namespace
