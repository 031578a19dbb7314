// The writers of the device values that act on the device: volumes, sounds,
// ring mode and profile, radios, flight mode, Bluetooth, synchronisation and
// push mail, through the platform stand-ins.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "services/machine_status/status/machine_status.h"
#include "tests/support/status_fixture.h"

using namespace Lumvik::Services;

namespace {

class SettersTest : public StatusFixture {
 protected:
  template <class Write>
  static std::string FailureOf(Write write) {
    try {
      write();
    } catch (const std::exception& failure) {
      return failure.what();
    }
    return "<none>";
  }

  // Reads the type back through the platform call rather than from the recorded calls, so it shows
  // the state in force. Call it only while reads succeed: a failed read is recorded as a test
  // failure and the zero-initialised type comes back.
  sound::SND_SOUNDTYPE AllEventsType() {
    sound::SNDFILEINFO info{};
    EXPECT_EQ(sound::SndGetSound(sound::SND_EVENT_ALL, &info), sound::S_OK);
    return info.sstType;
  }
};

TEST_F(SettersTest, SystemVolumeSetsTheOutputAndTheSavedLevel) {
  MachineStatus status;
  // 50 percent of 0xFFFF is 32767.5, cut to 0x7FFF and repeated in both 16-bit halves. The
  // registry and the output call must carry the same number.
  status.SystemVolume.SetValue(50);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Volume", u"Volume"), 0x7FFF7FFFu);
  // The saved level is one hex digit repeated eight times: 50 percent of 15 is 7.5, cut to 7.
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications\\ShellOverrides", u"SavedVolume"), 0x77777777u);
  EXPECT_EQ(sound_.VolumeCalls(), std::vector<std::uint32_t>{0x7FFF7FFFu});
  // Reading cuts a second time: 0x7FFF * 100 / 0xFFFF is just under 50, so a written 50 reads back
  // as 49.
  EXPECT_EQ(status.SystemVolume.GetValue(), 49u);

  // 3 percent of 15 is 0.45 and would cut to 0, yet the digit stored is 1. A low volume is thus
  // kept apart from silence, and the 0 written next does save 0.
  status.SystemVolume.SetValue(3);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications\\ShellOverrides", u"SavedVolume"), 0x11111111u);
  status.SystemVolume.SetValue(0);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications\\ShellOverrides", u"SavedVolume"), 0u);
}

TEST_F(SettersTest, RingVolumeSetsTheInitialVolumeAndSwitchesSoundsOn) {
  // Starting from vibrate makes both outcomes visible: volume 0 must leave this type in place, and
  // a volume above 0 must turn it to ON.
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_VIBRATE);
  MachineStatus status;
  status.RingVolume.SetValue(0);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\SoundCategories\\Ring", u"InitVol"), 0u);
  EXPECT_TRUE(sound_.SetCalls().empty());  // silence leaves the profile alone

  // InitVol counts steps of 20 percent. 10 is half a step but stores 1, so a quiet ring does not
  // become silence; 100 stores 5.
  status.RingVolume.SetValue(10);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\SoundCategories\\Ring", u"InitVol"), 1u);
  EXPECT_EQ(AllEventsType(), sound::SND_SOUNDTYPE_ON);
  status.RingVolume.SetValue(100);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\SoundCategories\\Ring", u"InitVol"), 5u);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications\\ShellOverrides", u"SavedRingerVolume"), 0xFFFFFFFFu);

  // Reading goes the other way, 3 steps * 20 = 60. The Ringer value of 0 beside it does not pull
  // the result down.
  SetDword(kUser, u"ControlPanel\\Volume", u"Ringer", 0);
  SetDword(kUser, u"ControlPanel\\SoundCategories\\Ring", u"InitVol", 3);
  EXPECT_EQ(status.RingVolume.GetValue(), 60u);
}

TEST_F(SettersTest, AnUnknownKeyClickLevelThrowsAndWritesNothing) {
  MachineStatus status;
  // The level is checked before the registry is touched, so the value still does not exist after
  // the exception.
  EXPECT_EQ(FailureOf([&] { status.KeyboardVolume.SetValue(VolumeLevel::None); }), "Unexpected VolumeLevel value");
  EXPECT_FALSE(status.KeyboardVolume.GetExists());
  status.KeyboardVolume.SetValue(VolumeLevel::Loud);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Volume", u"Key"), 0x10002u);
}

TEST_F(SettersTest, EventSoundsSwitchTheNotificationClasses) {
  const char16_t* kClass = u"ControlPanel\\Notifications\\{F55615D6-D29E-4db8-8C75-98125D1A7253}";
  const char16_t* kOther = u"ControlPanel\\Notifications\\Reminders";
  // The starting values carry bits besides the lowest one, to show that switching sounds changes
  // bit 0 of Options and keeps the others.
  SetDword(kUser, kClass, u"Options", 0x8);
  SetDword(kUser, kOther, u"Options", 0x3);
  SetDword(kUser, u"ControlPanel\\Volume", u"Mute", 0xF0);
  MachineStatus status;

  // Switching on sets bit 0: 0x8 becomes 0x9, and a class that this test gave no Options value
  // gets 1. In Mute, bit 0x4 is added to 0xF0, giving 0xF4.
  status.EventSoundsOn.SetValue(true);
  EXPECT_EQ(GetDword(kUser, kClass, u"Options"), 0x9u);
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications\\{15F11F90-8A5F-454c-89FC-BA9B7AAB0CAD}", u"Options"), 1u);
  EXPECT_EQ(GetDword(kUser, kOther, u"Options"), 0x3u);  // not one of the five
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Volume", u"Mute"), 0xF4u);
  EXPECT_TRUE(status.EventSoundsOn.GetValue());

  // Switching off reaches further than switching on: it clears bit 0 in the Reminders class as
  // well, 0x3 to 0x2, although switching on left that class alone. Off and on again is therefore
  // no round trip for such a class.
  status.EventSoundsOn.SetValue(false);
  EXPECT_EQ(GetDword(kUser, kClass, u"Options"), 0x8u);
  EXPECT_EQ(GetDword(kUser, kOther, u"Options"), 0x2u);                                 // every class is silenced
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Notifications", u"Options"), 0xDEADBEEFu);  // not the parent
  // Mute is written as 0 outright, so the 0xF0 bits that switching on had kept are gone too.
  EXPECT_EQ(GetDword(kUser, u"ControlPanel\\Volume", u"Mute"), 0x0u);
}

TEST_F(SettersTest, RingModeFollowsTheSoundTypeOfAllEvents) {
  SetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Script", u"apw3r");
  MachineStatus status;
  EXPECT_EQ(status.RingMode.GetValue(), RingModeType::Ring);
  // A sound type of VIBRATE or NONE decides the mode by itself; the ring tone script stays the
  // same through these steps and is not what changes the answer.
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_VIBRATE);
  EXPECT_EQ(status.RingMode.GetValue(), RingModeType::Vibrate);
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_NONE);
  EXPECT_EQ(status.RingMode.GetValue(), RingModeType::Silent);
  // When the sound type cannot be read, the mode comes from the script alone, and the script still
  // stands for Ring.
  sound_.FailReads(true);
  EXPECT_EQ(status.RingMode.GetValue(), RingModeType::Ring);
  sound_.FailReads(false);

  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_ON);
  // Scripts are compared with regard to letter case: the same letters in capitals match no mode
  // and read as None.
  SetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Script", u"APW3R");
  EXPECT_EQ(status.RingMode.GetValue(), RingModeType::None);

  // Silent comes first on purpose. The modes after it read back correctly only if the setter also
  // changes the sound type, since a type left at NONE would keep reading as Silent.
  for (auto mode : {RingModeType::Silent, RingModeType::Ring, RingModeType::Vibrate, RingModeType::VibrateThenRing,
                    RingModeType::VibrateAndRing, RingModeType::IncreasingRing, RingModeType::RingOnce}) {
    status.RingMode.SetValue(mode);
    EXPECT_EQ(GetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Script"), RingScriptOf(mode));
    EXPECT_EQ(status.RingMode.GetValue(), mode);
  }
  EXPECT_EQ(GetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Script"), u"p");

  // With the type at NONE beforehand, the order inside the setter can be seen: the type is already
  // ON when the unknown mode throws, while the script keeps the "p" of the last valid mode.
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_NONE);
  EXPECT_EQ(FailureOf([&] { status.RingMode.SetValue(RingModeType::None); }), "Unexpected RingModeType value");
  EXPECT_EQ(AllEventsType(), sound::SND_SOUNDTYPE_ON);  // the setter ran first
  EXPECT_EQ(GetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Script"), u"p");
}

TEST_F(SettersTest, ProfilesSetTheSoundTypeOfAllEvents) {
  MachineStatus status;
  status.ActiveProfile.SetValue(Profile::Silent);
  EXPECT_EQ(GetString(kUser, u"ControlPanel\\Profiles", u"ActiveProfile"), u"Silent");
  // The count must be asserted before the element is read, as indexing an empty list is undefined.
  ASSERT_EQ(sound_.SetCalls().size(), 1u);
  EXPECT_EQ(sound_.SetCalls()[0].type, sound::SND_SOUNDTYPE_NONE);
  EXPECT_EQ(sound_.SetCalls()[0].path, u"");
  EXPECT_EQ(sound_.SetCalls()[0].flags, 0u);

  status.ActiveProfile.SetValue(Profile::Silent);  // already right: nothing set
  EXPECT_EQ(sound_.SetCalls().size(), 1u);
  // Automatic stores its name but sets no sound type of its own, so the number of calls stays at
  // 1.
  status.ActiveProfile.SetValue(Profile::Automatic);
  EXPECT_EQ(sound_.SetCalls().size(), 1u);
  EXPECT_EQ(status.ActiveProfile.GetValue(), Profile::Automatic);
  status.ActiveProfile.SetValue(Profile::Vibrate);
  EXPECT_EQ(AllEventsType(), sound::SND_SOUNDTYPE_VIBRATE);

  // The name is still stored when the type cannot be read. The count stays at 2, from Silent and
  // Vibrate, because the setter sets a type only after reading a different one.
  sound_.FailReads(true);  // an unreadable sound type is left alone
  status.ActiveProfile.SetValue(Profile::Normal);
  EXPECT_EQ(sound_.SetCalls().size(), 2u);
  EXPECT_EQ(GetString(kUser, u"ControlPanel\\Profiles", u"ActiveProfile"), u"Normal");
}

TEST_F(SettersTest, PhoneAndWifiRadiosSwitchTheirDevices) {
  const std::u16string defaultWlan = telephony::kDefaultWlanName;
  // Two adapters share the MANAGED type, so the type alone cannot pick the wifi device; the name
  // has to decide.
  telephony_.SetDevices({{u"Phone", telephony::RADIODEVICES_PHONE, 1},
                         {u"OtherWlan", telephony::RADIODEVICES_MANAGED, 0},
                         {defaultWlan, telephony::RADIODEVICES_MANAGED, 0}});
  MachineStatus status;
  // A radio already in the wanted state gets no change request.
  status.PhoneRadioOn.SetValue(true);  // already on
  EXPECT_TRUE(telephony_.RadioChanges().empty());
  status.PhoneRadioOn.SetValue(false);
  status.WifiOn.SetValue(true);
  const auto changes = telephony_.RadioChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].name, u"Phone");
  EXPECT_EQ(changes[0].state, 0u);
  EXPECT_EQ(changes[1].name, defaultWlan);  // only the named adapter
  EXPECT_EQ(changes[1].state, 1u);

  // A DeviceName in the registry takes the place of the default adapter name. It is looked up at
  // the time of the write, so the same MachineStatus object follows it.
  SetString(kMachine, u"Software\\Qor\\Linkdesk\\WLAN", u"DeviceName", u"OtherWlan");
  status.WifiOn.SetValue(true);
  EXPECT_EQ(telephony_.RadioChanges().back().name, u"OtherWlan");

  // The phone was switched off above, so switching it on needs a real change. Had it been on
  // already, the setter would make no request and the failing result would go unnoticed.
  telephony_.SetChangeResult(telephony::E_FAIL);
  EXPECT_EQ(FailureOf([&] { status.PhoneRadioOn.SetValue(true); }), "Failed to turn the phone radio off.");
  telephony_.SetChangeResult(telephony::S_OK);
  // Failing to list the devices is an error as well, not the same as finding no device.
  telephony_.SetDeviceListResult(telephony::E_FAIL);
  EXPECT_EQ(FailureOf([&] { status.WifiOn.SetValue(false); }), "Failed to turn the wifi radio off.");
}

TEST_F(SettersTest, RadiosOfTheProductionFaceShowInTheStatusValues) {
  SetDword(kMachine, u"System\\State\\Phone", u"Status", 0);
  SetDword(kMachine, u"System\\State\\Hardware", u"WiFi", 0);
  MachineStatus status;
  // The seeded phone Status of 0 reads as radio on. This test gives no device list, and the
  // readings after each write must follow the device change.
  EXPECT_TRUE(status.PhoneRadioOn.GetValue());
  status.PhoneRadioOn.SetValue(false);
  EXPECT_FALSE(status.PhoneRadioOn.GetValue());
  status.WifiOn.SetValue(true);
  EXPECT_TRUE(status.WifiOn.GetValue());
  status.WifiOn.SetValue(false);
  EXPECT_FALSE(status.WifiOn.GetValue());
}

TEST_F(SettersTest, FlightModeDrivesAllRadios) {
  MachineStatus status;
  EXPECT_TRUE(status.FlightModeOff.GetValue());  // radios on by default
  // The value is the inverse of flight mode: false enters it and asks for wireless state 0, true
  // leaves it and asks for state 1.
  status.FlightModeOff.SetValue(false);
  EXPECT_FALSE(status.FlightModeOff.GetValue());
  status.FlightModeOff.SetValue(true);
  EXPECT_EQ(telephony_.WirelessStateChanges(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(status.FlightModeOff.GetValue());

  // One failing result covers both directions, so the getter throws here too instead of answering
  // with a default.
  telephony_.SetWirelessStateResult(telephony::E_FAIL);
  EXPECT_EQ(FailureOf([&] { status.FlightModeOff.SetValue(false); }), "Failed to enter or leave fight mode.");
  EXPECT_EQ(FailureOf([&] { status.FlightModeOff.GetValue(); }), "Failed to get the flight mode state.");
}

TEST_F(SettersTest, BluetoothModesFollowTheStatus) {
  // The 0x8 is there before any mode is set and must still be there at the end: changing the mode
  // may touch only its own bits of this shared value.
  SetDword(kMachine, u"System\\State\\Hardware", u"Bluetooth", 0x8);
  MachineStatus status;
  status.BluetoothStatus.SetValue(BluetoothConnectionStatus::Discoverable);
  EXPECT_EQ(status.BluetoothStatus.GetValue(), BluetoothConnectionStatus::Discoverable);
  EXPECT_TRUE(status.BluetoothPresent.GetValue());
  status.BluetoothStatus.SetValue(BluetoothConnectionStatus::Connectable);
  EXPECT_EQ(status.BluetoothStatus.GetValue(), BluetoothConnectionStatus::Connectable);
  // None and Off both ask for mode 0, so None reads back as Off. The second 0 in the list below
  // shows that the request is sent even when the radio is off already.
  status.BluetoothStatus.SetValue(BluetoothConnectionStatus::None);  // switches the radio off
  EXPECT_EQ(status.BluetoothStatus.GetValue(), BluetoothConnectionStatus::Off);
  status.BluetoothStatus.SetValue(BluetoothConnectionStatus::Off);
  EXPECT_EQ(bluetooth_.ModeCalls(), (std::vector<std::uint32_t>{2, 1, 0, 0}));
  EXPECT_EQ(GetDword(kMachine, u"System\\State\\Hardware", u"Bluetooth"), 0x8u);
}

TEST_F(SettersTest, DataRadioHangsUpModemsAndStopsDataServices) {
  // Of the three connections one is hung up: the vpn is no modem, and the second modem is passed
  // over because its status cannot be read. That failure does not stop the setter.
  telephony_.AddConnection(u"modem");
  telephony_.AddConnection(u"vpn");
  telephony_.AddConnection(u"modem", /*statusFails=*/true);
  MachineStatus status;
  status.DataRadioOn.SetValue(true);  // the value is not used; not implemented by the modem is no failure
  EXPECT_EQ(telephony_.HungUp(), std::vector<std::u16string>{u"modem"});
  ASSERT_EQ(ril_.Commands().size(), 1u);
  EXPECT_EQ(ril_.Commands()[0], (std::vector<std::uint8_t>{0x39, 0x05, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(ril_.Openings().at(0).port, 1u);
  EXPECT_EQ(ril_.Openings().at(0).notificationClasses, 0x80FF0000u);
  EXPECT_EQ(ril_.OpenCount(), 0);                // closed again
  EXPECT_FALSE(status.DataRadioOn.GetExists());  // a setter only

  // An error other than "not implemented" from the command does reach the caller.
  ril_.SetDevSpecificResult(telephony::E_FAIL);
  EXPECT_EQ(FailureOf([&] { status.DataRadioOn.SetValue(false); }), "Failed to turn the data radio off.");
  ril_.SetDevSpecificResult(ril::S_OK);
  // A radio layer that does not implement initialisation is accepted. The call stands outside
  // FailureOf, so an exception would fail the test.
  ril_.SetInitializeResult(ril::E_NOTIMPL);
  status.DataRadioOn.SetValue(false);
}

TEST_F(SettersTest, SynchronisationAndPushMail) {
  MachineStatus status;
  status.Synchronizing.SetValue(true);
  status.Synchronizing.SetValue(false);
  EXPECT_EQ(telephony_.SyncCalls(), (std::vector<std::u16string>{u"start", u"stop"}));

  status.PushMailOn.SetValue(true);
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"PushMailOn"), 1u);
  ASSERT_EQ(telephony_.ConfigDocuments().size(), 1u);
  // Peak and off-peak frequency are sent in one document and with the same value, -1 for on and 0
  // for off, so push mail does not depend on the time of day.
  EXPECT_EQ(telephony_.ConfigDocuments()[0],
            u"<wap-provisioningdoc>\n\t<characteristic type=\"Sync\">\n\t\t<characteristic type=\"Settings\">\n"
            u"\t\t\t<parm name=\"PeakFrequency\" value=\"-1\"/>\n\t\t\t<parm name=\"OffPeakFrequency\" value=\"-1\"/>\n"
            u"\t\t</characteristic>\n\t</characteristic>\n</wap-provisioningdoc>\n");
  status.PushMailOn.SetValue(false);
  EXPECT_EQ(GetDword(kUser, u"Software\\Qor\\Lumvik", u"PushMailOn"), 0u);
  EXPECT_NE(telephony_.ConfigDocuments()[1].find(u"\"OffPeakFrequency\" value=\"0\""), std::u16string::npos);
}

TEST_F(SettersTest, PushMailStateFromTheProvisioningAnswer) {
  struct Case {
    telephony::HRESULT result;
    std::optional<std::u16string> answer;
    int expected;
  };
  // The answer is 1 for on, 0 for off and -1 for unknown. A frequency of -1 in either the peak or
  // the off-peak entry is enough for on; 15 gives off. The third and fifth rows differ only in the
  // Server value, so that value is judged before the frequencies.
  const Case cases[] = {
      {telephony::E_FAIL, std::nullopt, -1},
      {telephony::S_OK, std::nullopt, -1},
      {telephony::S_OK, u"<parm name=\"Server\" value=\"\"/><parm name=\"PeakFrequency\" value=\"-1\"/>", -1},
      {telephony::S_OK, u"<parm name=\"Server\" value=\"s\"/><parm name=\"OffPeakFrequency\" value=\"-1\"/>", 1},
      {telephony::S_OK, u"<parm name=\"Server\" value=\"s\"/><parm name=\"PeakFrequency\" value=\"-1\"/>", 1},
      {telephony::S_OK, u"<parm name=\"Server\" value=\"s\"/><parm name=\"PeakFrequency\" value=\"15\"/>", 0},
  };
  for (const Case& c : cases) {
    telephony_.SetConfigAnswer(c.result, c.answer);
    EXPECT_EQ(QueryPushMailState(), c.expected);
  }
  // One query asks for the server and both frequencies together, so a state is worked out from a
  // single answer.
  const std::u16string query = telephony_.ConfigDocuments().at(0);
  EXPECT_EQ(query,
            u"<wap-provisioningdoc>\n\t<characteristic type=\"Sync\">\n\t\t<characteristic type=\"Connection\">\n"
            u"\t\t\t<parm-query name=\"Server\"/>\n\t\t</characteristic>\n\t\t<characteristic type=\"Settings\">\n"
            u"\t\t\t<parm-query name=\"PeakFrequency\"/>\n\t\t\t<parm-query name=\"OffPeakFrequency\"/>\n"
            u"\t\t</characteristic>\n\t</characteristic>\n</wap-provisioningdoc>\n");
}

}  // namespace
