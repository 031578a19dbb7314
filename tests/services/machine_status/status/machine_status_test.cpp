// MachineStatus: every value of the table over a seeded registry, the shared
// status bits, writes seen by a second object, and a watched value changed by
// another process.

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "services/machine_status/status/machine_status.h"
#include "tests/support/status_fixture.h"

using namespace Lumvik::Services;

namespace {

class MachineStatusTest : public StatusFixture {
 protected:
  // Any root other than CurrentUser is taken as the machine's.
  static winreg::HKEY RootOf(const MachineStatusValueInfo& info) {
    return kMachineStatusKeys[info.key].root == RegistryRoot::CurrentUser ? kUser : kMachine;
  }
  static const char16_t* SubkeyOf(const MachineStatusValueInfo& info) { return kMachineStatusKeys[info.key].subkey; }

  // Seeds the value's registry value with a raw value of its form.
  void Seed(const MachineStatusValueInfo& info, const Dword*) {
    // The pointer parameter is never read; its type alone picks the overload for the form in which
    // the value is stored.
    SetDword(RootOf(info), SubkeyOf(info), info.valueName, 0x2A);
  }
  void Seed(const MachineStatusValueInfo& info, const BString*) {
    SetString(RootOf(info), SubkeyOf(info), info.valueName, u"seeded");
  }
  void Seed(const MachineStatusValueInfo& info, const BinaryRegistryData*) {
    // Four bytes are enough for an alarm record but too short for a file time, so the binary
    // values are also read from a record that does not suit them all.
    SetBinary(RootOf(info), SubkeyOf(info), info.valueName, {0x01, 0x00, 0x00, 0x00});
  }

  template <class Raw, class T>
  void CheckReadAndWrite(const MachineStatusValueInfo& info, RegistryValue<Raw, T>& value) {
    SCOPED_TRACE(info.attribute);
    // The null pointer is cast only to choose the Seed overload. Seeding comes right before the
    // read because values can share one registry value, and what was done for another must not
    // show here.
    Seed(info, static_cast<const Raw*>(nullptr));
    EXPECT_TRUE(value.GetExists());
    value.GetValue();  // converts without failing
    // Only values handed out in their stored form are compared with the seed. For the others, such
    // as switches and enumerations, it is enough here that they exist and convert.
    if constexpr (std::is_same_v<Raw, T>) {
      if constexpr (std::is_same_v<Raw, Dword>) {
        // The DWORD-to-number values that convert; the rest read the raw value.
        const std::map<std::string, Dword> converted = {
            {"SystemVolume", 0}, {"RingVolume", 0}, {"BatteryLife", 0}, {"DoNotShowWireless", 1}};
        // With 0x2A stored, a volume is 42 * 100 / 65535, rounded down to 0, the battery's high
        // word is 0, and a nonzero wireless setting reads as 1.
        const auto found = converted.find(info.attribute);
        EXPECT_EQ(value.GetValue(), found == converted.end() ? 0x2Au : found->second);
        // Converted values are left out of the write check, since the raw value stored for them
        // need not be the 7 that was set.
        if (info.writable && found == converted.end()) {
          value.SetValue(7);
          EXPECT_EQ(GetDword(RootOf(info), SubkeyOf(info), info.valueName), 7u);
          EXPECT_EQ(value.GetValue(), 7u);
        }
      } else if constexpr (std::is_same_v<Raw, BString>) {
        EXPECT_EQ(value.GetValue(), BString(u"seeded"));
        if (info.writable) {
          value.SetValue(BString(u"written"));
          EXPECT_EQ(GetString(RootOf(info), SubkeyOf(info), info.valueName), u"written");
        }
      }
    }
  }
};

TEST_F(MachineStatusTest, TheTableHas95ValuesOver36Keys) {
  ASSERT_EQ(MachineStatus::Values().size(), 95u);
  std::set<std::string> names;
  std::set<std::size_t> keys;
  for (const MachineStatusValueInfo& info : MachineStatus::Values()) {
    names.insert(info.attribute);
    keys.insert(info.key);
  }
  // As many different names as entries, so no attribute occurs twice.
  EXPECT_EQ(names.size(), 95u);
  EXPECT_EQ(keys.size(), 36u);  // every key serves at least one value
  EXPECT_EQ(MachineStatus::Values()[94].attribute, std::string("NoServiceStatus"));
}

TEST_F(MachineStatusTest, EveryValueReadsItsSeededRegistryValueAndWritableOnesWriteBack) {
  int missing = 0;
  // Runs on a temporary object before anything is seeded, and so also shows that asking whether a
  // value exists does not create it.
  MachineStatus().ForEachValue([&](const MachineStatusValueInfo&, auto& value) { missing += !value.GetExists(); });
  EXPECT_EQ(missing, 95);  // a fresh registry holds none of them
  // A key found missing stays missing for its object: read through a new one.
  MachineStatus status;
  status.ForEachValue([&](const MachineStatusValueInfo& info, auto& value) { CheckReadAndWrite(info, value); });
}

TEST_F(MachineStatusTest, StatusBitsSharedByFiveValues) {
  // Sets the bits 0x10000, 0x200 and 0x10 of the one DWORD behind all five values. The mix of true
  // and false below shows that each value tests its own part of it.
  SetDword(kMachine, u"System\\State\\Phone", u"Status", 0x10210);
  MachineStatus status;
  EXPECT_FALSE(status.PhoneRadioOn.GetValue());
  EXPECT_TRUE(status.IncomingCallRequest.GetValue());
  EXPECT_FALSE(status.OutgoingCallRequest.GetValue());
  EXPECT_TRUE(status.RoamingStatus.GetValue());
  EXPECT_FALSE(status.NoServiceStatus.GetValue());

  // Written after the object has already read this key, so GetValue has to fetch the current
  // state. Both network values come from this single registry value.
  SetDword(kMachine, u"System\\State\\Phone", u"Cellular System Available", 0x41);
  EXPECT_EQ(status.AvailableNetwork.GetValue(), NetworkType::HSDPA);
  EXPECT_EQ(status.ConnectedNetwork.GetValue(), NetworkType::HSDPA);

  // The high word is the charge in percent; the low word, here 2, says that the battery is
  // charging.
  SetDword(kMachine, u"System\\State\\Battery", u"Main", (100u << 16) | 0x2);
  EXPECT_EQ(status.BatteryLife.GetValue(), 100u);
  EXPECT_TRUE(status.BatteryCharging.GetValue());
}

TEST_F(MachineStatusTest, DefaultsAndNamesWithoutRegardToCase) {
  MachineStatus status;
  EXPECT_EQ(status.FadeColor.GetValue(), ColorFromRaw(0xFF));  // no registry value: the default
  status.FadeColor.SetValue(status.FadeColor.GetValue());      // written back, the default's raw value
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"FadeColor"), 0xFFu);
  EXPECT_EQ(status.ActiveProfile.GetValue(), Profile::Normal);
  EXPECT_FALSE(status.CurrentAppointmentStartTime.GetValue().IsValid());

  // The camera key is named with a leading backslash; the tool names it without.
  ASSERT_EQ(RunTool({"set", "HKLM\\drivers\\builtin\\CAMERA", "sensortype", "dword", "5"}), 0);
  ASSERT_EQ(RunTool({"set", "hkcu\\controlpanel\\VOLUME", "volume", "dword", "0xFFFF"}), 0);
  // A new object reads what the tool wrote, because an object that once found a key missing goes
  // on treating it as missing. Key and value names match in spite of their different case.
  MachineStatus fresh;
  EXPECT_EQ(fresh.CameraSensorType.GetValue(), 5u);
  EXPECT_EQ(fresh.SystemVolume.GetValue(), 100u);
}

TEST_F(MachineStatusTest, AWriteThroughOneObjectIsReadByAnother) {
  MachineStatus writer;
  MachineStatus reader;
  // The reader already exists when the write happens, so it must go to the registry and not keep a
  // state from its construction.
  writer.MissedCalls.SetValue(3);
  EXPECT_EQ(reader.MissedCalls.GetValue(), 3u);
  writer.FadeColor.SetValue(molvo::Color{0xFF, 0x00, 0x00, 0x80});
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"FadeColor"), 0x80FF0000u);
  EXPECT_EQ(reader.FadeColor.GetValue(), (molvo::Color{0xFF, 0x00, 0x00, 0x80}));

  writer.MobileOperator.SetValue(BString(u"Other"));  // read-only: nothing changes
  // The refused write does not throw, and it does not create the registry value either.
  EXPECT_EQ(GetString(kMachine, u"System\\State\\Phone", u"Current Operator Name"), u"<missing>");
}

// Receives the change notification and notes the thread it ran on. It needs no lock as long as
// that is the test's own thread, which the test checks.
struct FiringCounter {
  void OnChanged() {
    ++count;
    thread = std::this_thread::get_id();
  }
  int count = 0;
  std::thread::id thread;
};

TEST_F(MachineStatusTest, AWatchedValueChangedByAnotherProcessFiresOnTheUiThread) {
  MachineStatus status;
  FiringCounter counter;
  ASSERT_TRUE(status.SignalStrength.ConnectMember(&counter, &FiringCounter::OnChanged));
  // The tool makes the change in a process of its own, so the notice has to come through the
  // registry and not from a SetValue in this process.
  ASSERT_EQ(RunTool({"set", "HKLM\\System\\State\\Phone", "Signal Strength Raw", "dword", "42"}), 0);
  // The callback is delivered through the dispatcher, so this thread has to keep dispatching while
  // it waits; a plain wait would never see the count rise.
  ASSERT_TRUE(DispatchUntil([&] { return counter.count > 0; }));
  EXPECT_EQ(counter.thread, std::this_thread::get_id());
  EXPECT_EQ(status.SignalStrength.GetValue(), 42u);
  EXPECT_EQ(status.MissedCalls.EntryCount(), 0u);  // nothing else is watched
}

}  // namespace
