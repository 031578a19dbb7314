/*
 * Translates device values between their raw registry form and typed values, with one function for
 * each direction. Ring modes and profiles go through tables searched both ways, so reader and
 * writer agree by sharing a row. Unknown or short input reads as a fallback such as None, Normal
 * or an empty time, while the writers of enumerations throw for a value they cannot express.
 * Nothing is cached: sound type, radio state, clock, theme colour and "InitVol" are asked again
 * whenever a conversion needs them.
 */
#include "services/machine_status/status/conversions.h"

#include <cstring>
#include <stdexcept>

#include "platform/locale/system_time.h"
#include "platform/sound/sound.h"
#include "platform/telephony/wireless.h"
#include "platform/windows/metrics.h"
#include "services/machine_status/status/auxiliary_values.h"

namespace Lumvik::Services {
namespace {

constexpr const char16_t* kRingCategoryKey = u"ControlPanel\\SoundCategories\\Ring";

// One row serves both directions. A mode without a row cannot be written, because RingModeToScript
// throws for it.
struct RingScript {
  RingModeType::Value mode;
  const char16_t* script;
};

// In the order in which scripts are recognised.
constexpr RingScript kRingScripts[] = {
    {RingModeType::VibrateThenRing, u"v3w3apw3r"},
    {RingModeType::VibrateAndRing, u"av0pw3r"},
    {RingModeType::Vibrate, u"av3w3r"},
    {RingModeType::Ring, u"apw3r"},
    {RingModeType::IncreasingRing, u"c50apw3c150r"},
    {RingModeType::RingOnce, u"p"},
    {RingModeType::Silent, u"a"},
};

struct ProfileName {
  Profile::Value profile;
  const char16_t* name;
};

constexpr ProfileName kProfileNames[] = {
    {Profile::Normal, u"Normal"},
    {Profile::Silent, u"Silent"},
    {Profile::Vibrate, u"Vibrate"},
    {Profile::Automatic, u"Automatic"},
};

// Reads in the machine's byte order, by memcpy because the bytes need not be aligned. There is no
// length check here: callers first make sure that GetCount() is at least 2.
std::uint16_t FirstUnit(const BinaryRegistryData& raw) {
  std::uint16_t unit = 0;
  std::memcpy(&unit, raw.GetData(), sizeof unit);
  return unit;
}

}  // namespace

bool NonZero(const Dword& raw) { return raw != 0; }
Dword OneWhenNonZero(const Dword& raw) { return raw != 0 ? 1 : 0; }
Dword HighWord(const Dword& raw) { return raw >> 16; }
Dword BoolToRaw(const Dword&, const bool& value) { return value ? 1 : 0; }

// The factor is 1/65535 and the result is cut, not rounded: 0xFFFF gives 100, 0x8000 gives 50 and
// 0x7FFF gives 49. The high half is ignored.
Dword VolumeFromRaw(const Dword& raw) {
  const float fraction = static_cast<float>(raw & 0xFFFF) * 1.5259022e-05f;
  return static_cast<Dword>(fraction * 100.0);
}

// The signed reading turns a wrapped negative into 0 instead of 100: 0xFFFFFFFF is -1 and gives 0,
// while 150 gives 100.
Dword LimitPercent(Dword percent) {
  const auto value = static_cast<std::int32_t>(percent);
  if (value < 0) return 0;
  return value > 100 ? 100 : percent;
}

// 50 percent becomes 32767 (0x7FFF), written as 0x7FFF7FFF. The limit keeps the level within 16
// bits, so the two halves cannot overlap.
Dword VolumeToRaw(const Dword&, const Dword& percent) {
  const auto level = static_cast<Dword>(LimitPercent(percent) * 0.01 * 65535.0);
  return level | (level << 16);
}

// 50 percent gives 7.5, cut to 7, hence 0x77777777. Percentages 1 to 6 would be cut to 0 and are
// raised to 1. The multiplication copies the digit into each field without a carry only because
// the level is at most 15.
Dword SavedVolumeLevel(Dword percent) {
  percent = LimitPercent(percent);
  auto level = static_cast<Dword>(percent * 0.15001500150015);
  if (level > 15) level = 15;
  if (level == 0 && percent > 0) level = 1;
  return level * 0x11111111u;
}

// The fallback also applies to small non-zero levels that are cut to 0 percent, such as 655. An
// "InitVol" of 5 gives 100; a missing one gives 0.
Dword RingVolumeFromRaw(const Dword& raw) {
  const Dword volume = VolumeFromRaw(raw);
  if (volume != 0) return volume;
  return ReadAuxiliaryDword(winreg::HKEY_CURRENT_USER, kRingCategoryKey, u"InitVol") * 20;
}

// Bit 0 is tested first, so 0x10003 is Soft. Loud needs both of its bits: 0x2 alone reads as Mute.
VolumeLevel::Value VolumeLevelFromRaw(const Dword& raw) {
  if (raw & 0x1) return VolumeLevel::Soft;
  if ((raw & 0x10002) == 0x10002) return VolumeLevel::Loud;
  return VolumeLevel::Mute;
}

Dword VolumeLevelToRaw(const Dword&, const VolumeLevel::Value& level) {
  switch (level) {
    case VolumeLevel::Mute: return 0;
    case VolumeLevel::Soft: return 1;
    case VolumeLevel::Loud: return 0x10002;
    default: throw std::runtime_error("Unexpected VolumeLevel value");
  }
}

// Off followed by on does not restore the higher bits: 0xF becomes 3 and then 7.
Dword EventSoundsToRaw(const Dword& current, const bool& on) { return on ? (current | 0x4) : (current & 3); }

RingModeType::Value RingModeFromScript(const BString& script) {
  RingModeType::Value mode = RingModeType::None;
  for (const RingScript& known : kRingScripts) {
    if (script == known.script) {
      mode = known.mode;
      break;
    }
  }
  // The platform's sound type for all events outranks the script. If the query fails or reports
  // another type, the mode found in the table stands.
  sound::SNDFILEINFO allEvents{};
  if (sound::SndGetSound(sound::SND_EVENT_ALL, &allEvents) >= 0) {
    if (allEvents.sstType == sound::SND_SOUNDTYPE_VIBRATE) return RingModeType::Vibrate;
    if (allEvents.sstType == sound::SND_SOUNDTYPE_NONE) return RingModeType::Silent;
  }
  return mode;
}

// The result is a string literal in either case, so it is never null and stays valid. The empty
// one marks a mode without a row, which is why no row may have an empty script.
const char16_t* RingScriptOf(RingModeType::Value mode) {
  for (const RingScript& known : kRingScripts) {
    if (known.mode == mode) return known.script;
  }
  return u"";
}

BString RingModeToScript(const BString&, const RingModeType::Value& mode) {
  const char16_t* script = RingScriptOf(mode);
  if (*script == u'\0') throw std::runtime_error("Unexpected RingModeType value");
  return BString(script);
}

// The comparison takes the whole text, and unknown or empty text counts as Normal.
Profile::Value ProfileFromString(const BString& text) {
  for (const ProfileName& known : kProfileNames) {
    if (text == known.name) return known.profile;
  }
  return Profile::Normal;
}

BString ProfileToString(const BString&, const Profile::Value& profile) {
  for (const ProfileName& known : kProfileNames) {
    if (known.profile == profile) return BString(known.name);
  }
  throw std::runtime_error("Unexpected Profile value");
}

NetworkType::Value NetworkTypeFromRaw(const Dword& raw) {
  struct Bit {
    Dword mask;
    NetworkType::Value type;
  };
  // Several bits may be set at once and the first match wins, so the order is the priority: 0x41
  // gives HSDPA. CSD has the highest bit but comes last, so 0x80000001 gives GPRS.
  static constexpr Bit kOrder[] = {
      {0x40, NetworkType::HSDPA}, {0x20, NetworkType::EVDV}, {0x10, NetworkType::UMTS}, {0x8, NetworkType::EDGE},
      {0x4, NetworkType::EVDO},   {0x2, NetworkType::RTT},   {0x1, NetworkType::GPRS},  {0x80000000u, NetworkType::CSD},
  };
  for (const Bit& bit : kOrder) {
    if (raw & bit.mask) return bit.type;
  }
  return NetworkType::None;
}

// Only the low two bits count, so 5 reads as Connectable. Bit 1 without bit 0 has no meaning here
// and gives None.
BluetoothConnectionStatus::Value BluetoothStatusFromRaw(const Dword& raw) {
  switch (raw & 3) {
    case 3: return BluetoothConnectionStatus::Discoverable;
    case 1: return BluetoothConnectionStatus::Connectable;
    case 0: return BluetoothConnectionStatus::Off;
    default: return BluetoothConnectionStatus::None;
  }
}

bool FlightModeOffFromPlatform(const Dword&) {
  std::uint32_t state = 0;
  if (telephony::GetWirelessState(&state) < 0) throw std::runtime_error("Failed to get the flight mode state.");
  return state != 0;
}

Time CurrentLocalTime(const BinaryRegistryData&) { return Time::GetNow(); }

// The low half of the file time comes first, as in FILETIME. The length check must precede the
// copy, which takes 8 bytes.
Time AppointmentTimeFromRaw(const BinaryRegistryData& raw) {
  if (raw.GetCount() < 8) return Time();
  std::uint32_t words[2];
  std::memcpy(words, raw.GetData(), sizeof words);
  return Time::FromFileTime(winlocale::FILETIME{words[0], words[1]}).ToLocal();
}

// 450 minutes give hour 7 and minute 30. The date fields stay zero, so only the time of day is
// meaningful.
Time AlarmTimeFromRaw(const BinaryRegistryData& raw) {
  if (raw.GetCount() < 2) return Time();
  const auto minutes = static_cast<std::int16_t>(FirstUnit(raw));
  const int hour = minutes / 60;
  winlocale::SYSTEMTIME time{};
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minutes - 60 * hour);
  return Time(time);
}

// Data shorter than one unit reads as off.
bool AlarmFlagFromRaw(const BinaryRegistryData& raw) { return raw.GetCount() >= 2 && (FirstUnit(raw) & 0x1) != 0; }

unsigned char AlarmDaysFromRaw(const BinaryRegistryData& raw) { return raw.GetCount() == 0 ? 0 : raw.GetData()[0]; }

// The raw numbers differ from the enumeration's, so a cast would not do: raw 2 is Busy, whose own
// number is 1.
BusyStatus::Value BusyStatusFromRaw(const Dword& raw) {
  switch (raw) {
    case 0: return BusyStatus::Free;
    case 1: return BusyStatus::Tentative;
    case 2: return BusyStatus::Busy;
    case 3: return BusyStatus::OutOfOffice;
    default: return BusyStatus::None;
  }
}

molvo::Color ColorFromRaw(const Dword& raw) {
  return molvo::Color::FromArgb(raw == 0 ? win::GetSysColor(win::COLOR_WINDOW | win::SYS_COLOR_INDEX_FLAG) : raw);
}

// A colour whose ARGB number is 0 reads back through ColorFromRaw as the window background.
Dword ColorToRaw(const Dword&, const molvo::Color& color) { return color.ToArgb(); }

}  // namespace Lumvik::Services
