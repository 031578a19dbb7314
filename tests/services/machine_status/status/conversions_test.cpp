// The pure conversions of the device values, both ways, with their limits.

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "services/machine_status/status/conversions.h"

using namespace Lumvik::Services;

namespace {

BinaryRegistryData Record(const std::vector<std::uint8_t>& bytes) {
  return BinaryRegistryData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// One row of the arithmetic table. The conversion is a plain function pointer, so the small
// functions below give those that take a second argument, or another signature, the common form.
struct DwordCase {
  const char* what;
  Dword (*convert)(Dword);
  Dword raw;
  Dword expected;
};

Dword Volume(Dword raw) { return VolumeFromRaw(raw); }
// The old raw value has a pattern that would show in the result: 50 percent has to give exactly
// 0x7FFF7FFF, with nothing kept of what was stored before.
Dword VolumeBack(Dword percent) { return VolumeToRaw(0x12345678, percent); }
Dword EventSoundsOnRaw(Dword current) { return EventSoundsToRaw(current, true); }
Dword EventSoundsOffRaw(Dword current) { return EventSoundsToRaw(current, false); }
Dword Battery(Dword raw) { return HighWord(raw); }
Dword Wireless(Dword raw) { return OneWhenNonZero(raw); }

TEST(DeviceConversions, DwordArithmetic) {
  // Raw volume is a share of 0xFFFF, rounded down: 0x7FFF is 32767 * 100 / 65535 = 49, and 0x0290
  // (656) is the first value to reach 1. Going back, the 16-bit level is written to both halves. A
  // saved volume repeats one hex digit eight times: 7 for 50, 1 for 3, F for 100. Event sounds
  // differ in what they keep: switching on only adds 0x4, switching off clears everything above
  // the two lowest bits.
  const DwordCase cases[] = {
      {"full volume", Volume, 0xFFFF, 100},
      {"half volume rounds down", Volume, 0x7FFF, 49},
      {"only the low half counts", Volume, 0xFFFF0000, 0},
      {"just below one percent", Volume, 0x028F, 0},
      {"one percent", Volume, 0x0290, 1},
      {"50 percent", VolumeBack, 50, 0x7FFF7FFF},
      {"100 percent", VolumeBack, 100, 0xFFFFFFFF},
      {"above 100 is 100", VolumeBack, 250, 0xFFFFFFFF},
      {"negative is 0", VolumeBack, 0xFFFFFFFF, 0},
      {"saved 50", SavedVolumeLevel, 50, 0x77777777},
      {"saved 3 is raised to 1", SavedVolumeLevel, 3, 0x11111111},
      {"saved 0", SavedVolumeLevel, 0, 0},
      {"saved 100 is capped at 15", SavedVolumeLevel, 100, 0xFFFFFFFF},
      {"event sounds on sets 0x4", EventSoundsOnRaw, 0xF1, 0xF5},
      {"event sounds off keeps bits 0 and 1", EventSoundsOffRaw, 0xFF, 0x3},
      {"battery life", Battery, (100u << 16) | 0x2, 100},
      {"wireless shown as a number", Wireless, 7, 1},
  };
  for (const DwordCase& c : cases) EXPECT_EQ(c.convert(c.raw), c.expected) << c.what;
}

TEST(DeviceConversions, VolumeLevelsBothWays) {
  EXPECT_EQ(VolumeLevelFromRaw(0x1), VolumeLevel::Soft);
  EXPECT_EQ(VolumeLevelFromRaw(0x10003), VolumeLevel::Soft);  // bit 0x1 wins
  // Loud needs bit 0x10000, as 0x2 by itself is still Mute.
  EXPECT_EQ(VolumeLevelFromRaw(0x10002), VolumeLevel::Loud);
  EXPECT_EQ(VolumeLevelFromRaw(0x2), VolumeLevel::Mute);
  EXPECT_EQ(VolumeLevelFromRaw(0), VolumeLevel::Mute);
  // The old value 0xFFFF has bit 0x1 set, which reads as Soft before anything else. Mute and Loud
  // therefore come back only if writing clears that bit.
  for (VolumeLevel::Value level : {VolumeLevel::Mute, VolumeLevel::Soft, VolumeLevel::Loud}) {
    EXPECT_EQ(VolumeLevelFromRaw(VolumeLevelToRaw(0xFFFF, level)), level);
  }
  EXPECT_EQ(VolumeLevelToRaw(0, VolumeLevel::Loud), 0x10002u);
  // None is a value of the type but has no raw form, so it is refused just like a number outside
  // the type. A try block is used because the message is checked as well as the throw.
  for (auto bad : {VolumeLevel::None, static_cast<VolumeLevel::Value>(9)}) {
    try {
      VolumeLevelToRaw(0, bad);
      ADD_FAILURE() << "no exception for " << bad;
    } catch (const std::exception& failure) {
      EXPECT_STREQ(failure.what(), "Unexpected VolumeLevel value");
    }
  }
}

TEST(DeviceConversions, ProfilesBothWays) {
  const std::pair<const char16_t*, Profile::Value> profiles[] = {
      {u"Normal", Profile::Normal},
      {u"Silent", Profile::Silent},
      {u"Vibrate", Profile::Vibrate},
      {u"Automatic", Profile::Automatic},
  };
  for (const auto& [text, profile] : profiles) {
    EXPECT_EQ(ProfileFromString(BString(text)), profile);
    // The old text "x" has no influence on the result; the profile alone decides it.
    EXPECT_EQ(ProfileToString(BString(u"x"), profile), BString(text));
  }
  // Reading is lenient and writing is strict: an empty or unknown text reads as Normal, while a
  // profile outside the type throws.
  EXPECT_EQ(ProfileFromString(BString()), Profile::Normal);
  EXPECT_EQ(ProfileFromString(BString(u"silent")), Profile::Normal);  // exact text only
  EXPECT_THROW(ProfileToString(BString(), static_cast<Profile::Value>(4)), std::runtime_error);
}

TEST(DeviceConversions, NetworkBluetoothAndBusyStatus) {
  const std::pair<Dword, NetworkType::Value> networks[] = {
      {0x41, NetworkType::HSDPA},       {0x30, NetworkType::EVDV},       {0x18, NetworkType::UMTS},
      {0x0C, NetworkType::EDGE},        {0x06, NetworkType::EVDO},       {0x03, NetworkType::RTT},
      {0x80000001u, NetworkType::GPRS}, {0x80000000u, NetworkType::CSD}, {0x100, NetworkType::None},
  };
  // Several bits can be set at once and the highest of 0x40 down to 0x01 decides: 0x41 is HSDPA
  // although the GPRS bit 0x01 is set too, and 0x18 is UMTS (0x10) rather than EDGE (0x08). The
  // top bit, 0x80000000, ranks last and gives CSD only when none of those is set.
  for (const auto& [raw, type] : networks) EXPECT_EQ(NetworkTypeFromRaw(raw), type) << std::hex << raw;

  // Bit 0x8 has to be set for the lower bits to mean anything: alone it reads as Off, and without
  // it the value 2 gives None.
  EXPECT_EQ(BluetoothStatusFromRaw(0x8 | 3), BluetoothConnectionStatus::Discoverable);
  EXPECT_EQ(BluetoothStatusFromRaw(0x8 | 1), BluetoothConnectionStatus::Connectable);
  EXPECT_EQ(BluetoothStatusFromRaw(0x8), BluetoothConnectionStatus::Off);
  EXPECT_EQ(BluetoothStatusFromRaw(2), BluetoothConnectionStatus::None);

  const BusyStatus::Value busy[] = {BusyStatus::Free, BusyStatus::Tentative, BusyStatus::Busy, BusyStatus::OutOfOffice,
                                    BusyStatus::None};
  // 0 to 3 follow the order of the list; 4 and the largest DWORD fall outside it and read as None.
  for (Dword raw = 0; raw < 5; ++raw) EXPECT_EQ(BusyStatusFromRaw(raw), busy[raw]);
  EXPECT_EQ(BusyStatusFromRaw(0xFFFFFFFF), BusyStatus::None);
}

TEST(DeviceConversions, AlarmRecords) {
  // 450 minutes are 7 * 60 + 30. The third byte is ignored, and the year stays 0 because the
  // record holds a time of day without a date.
  const Time morning = AlarmTimeFromRaw(Record({450 & 0xFF, 450 >> 8, 0x7F}));
  EXPECT_EQ(morning.GetSystemTime().wHour, 7);
  EXPECT_EQ(morning.GetSystemTime().wMinute, 30);
  EXPECT_EQ(morning.GetYear(), 0);

  // The two bytes are read as a signed number and not forced into a day's range. Division rounds
  // toward zero, so -30 is hour 0 and minute -30, which a 16-bit field shows as 0xFFE2.
  const Time negative = AlarmTimeFromRaw(Record({0xE2, 0xFF}));  // -30 minutes
  EXPECT_EQ(negative.GetSystemTime().wHour, 0);
  EXPECT_EQ(negative.GetSystemTime().wMinute, 0xFFE2);

  const Time lateNegative = AlarmTimeFromRaw(Record({0x6A, 0xFF}));  // -150: hour -2 in 16 bits, minute -30
  EXPECT_EQ(lateNegative.GetSystemTime().wHour, 0xFFFE);
  EXPECT_EQ(lateNegative.GetSystemTime().wMinute, 0xFFE2);

  // Fewer than two bytes give an invalid time, which callers can tell from midnight.
  EXPECT_FALSE(AlarmTimeFromRaw(Record({7})).IsValid());
  EXPECT_FALSE(AlarmTimeFromRaw(BinaryRegistryData()).IsValid());

  // Only the lowest bit of the 16-bit unit switches an alarm on: 0x0003 has it, 0x0102 does not,
  // whatever its other bits.
  EXPECT_TRUE(AlarmFlagFromRaw(Record({0x03, 0x00})));
  EXPECT_FALSE(AlarmFlagFromRaw(Record({0x02, 0x01})));
  EXPECT_FALSE(AlarmFlagFromRaw(Record({0x01})));  // shorter than a 16-bit unit
  EXPECT_EQ(AlarmDaysFromRaw(Record({0x41, 0xFF})), 0x41);
  EXPECT_EQ(AlarmDaysFromRaw(BinaryRegistryData()), 0);
}

TEST(DeviceConversions, AppointmentTimesAreLocalFileTimes) {
  // The zone's text is copied at once because setenv may invalidate the pointer from getenv. After
  // that the pointer serves only to tell whether TZ was set at all.
  const char* savedZone = std::getenv("TZ");
  const std::string restore = savedZone ? savedZone : "";
  setenv("TZ", "UTC", 1);
  // 2024-03-05 10:20:00 UTC as a file time.
  const std::uint64_t fileTime = 133541076000000000ull;
  // Twelve bytes with a filler tail: only the first eight are the file time. Cut to seven below,
  // the record gives an invalid time.
  std::vector<std::uint8_t> bytes(12, 0xAA);
  std::memcpy(bytes.data(), &fileTime, 8);
  const Time start = AppointmentTimeFromRaw(Record(bytes));
  EXPECT_EQ(start.GetYear(), 2024);
  EXPECT_EQ(start.GetMonth(), 3);
  EXPECT_EQ(start.GetDay(), 5);
  EXPECT_EQ(start.GetSystemTime().wHour, 10);
  EXPECT_EQ(start.GetMinute(), 20);
  bytes.resize(7);
  EXPECT_FALSE(AppointmentTimeFromRaw(Record(bytes)).IsValid());
  // A TZ that was not set is removed again, as an empty one is not the same as none. The checks
  // above are EXPECTs, so this runs even when one of them fails.
  if (savedZone) {
    setenv("TZ", restore.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST(DeviceConversions, ColoursBothWays) {
  // The raw value holds alpha, red, green and blue from the highest byte down, while Color lists
  // red, green, blue and then alpha: 0x80FF0000 is red at alpha 0x80.
  const molvo::Color fade = ColorFromRaw(0x80FF0000);
  EXPECT_EQ(fade, (molvo::Color{0xFF, 0x00, 0x00, 0x80}));
  EXPECT_EQ(ColorToRaw(0, fade), 0x80FF0000u);
  EXPECT_EQ(ColorToRaw(0, ColorFromRaw(0x12345678)), 0x12345678u);
  // 0 is the window background colour (white, no alpha byte).
  EXPECT_EQ(ColorFromRaw(0), (molvo::Color{0xFF, 0xFF, 0xFF, 0x00}));
  // The default raw value of the fade colour.
  EXPECT_EQ(ColorFromRaw(0xFF), (molvo::Color{0x00, 0x00, 0xFF, 0x00}));
}

}  // namespace
