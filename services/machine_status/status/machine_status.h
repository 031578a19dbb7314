// Lumvik::Services::MachineStatus: every device value that the interface
// shows or changes, as 95 registry values over 36 shared registry keys.
//
// A plain holder: each value reads the registry when asked, so any number of
// MachineStatus objects can live side by side and all see the same state.
// The values are public members named as scripts see them; all of them come
// from the one table LUMVIK_MACHINE_STATUS_VALUES below (key, value name, raw
// form, value type, converter, unconverter, setter, default), which also
// gives the descriptions that ForEachValue hands out.
//
// Besides its values it offers five actions (next alarm, appointment expiry,
// system-time refresh, phone number, push-mail synchronisation); they run on
// the calling thread, except ForceRegistrySync, which runs on a thread of its
// own.
//
// Construction needs the main Dispatcher (each value takes an id) and throws
// std::runtime_error without one. Values are destroyed from the last to the
// first, then the keys. Like its values, an object belongs to the thread that
// made it; other threads may make short-lived ones as long as they connect no
// handler.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "foundation/registry/binary_registry_data.h"
#include "foundation/registry/registry_key.h"
#include "foundation/string/bstring.h"
#include "services/machine_status/registryvalue/registryvalue.h"
#include "services/machine_status/status/conversions.h"
#include "services/machine_status/status/device_types.h"
#include "services/machine_status/status/setters.h"
#include "services/time/time_value.h"

namespace Lumvik::Services {

// The registry keys, K0 to K35. Several keys name the same path on purpose:
// each value uses the key of its row.
enum class RegistryRoot { CurrentUser, LocalMachine };
struct MachineStatusKey {
  RegistryRoot root;
  const char16_t* subkey;
};
inline constexpr std::size_t kMachineStatusKeyCount = 36;
extern const std::array<MachineStatusKey, kMachineStatusKeyCount> kMachineStatusKeys;

// The 95 values in order: attribute, key, value name, raw form (Dword, Text,
// Binary), value type, converter, unconverter (or ReadOnly), setter (or
// NoSetter), default raw value.
// clang-format off
#define LUMVIK_MACHINE_STATUS_VALUES(X) \
  X(SystemVolume, 1, u"Volume", Dword, Dword, VolumeFromRaw, VolumeToRaw, SetSystemVolume, 0u) \
  X(RingVolume, 1, u"Ringer", Dword, Dword, RingVolumeFromRaw, VolumeToRaw, SetRingVolume, 0u) \
  X(ScreenVolume, 1, u"Screen", Dword, VolumeLevel::Value, VolumeLevelFromRaw, VolumeLevelToRaw, NoSetter, 0u) \
  X(KeyboardVolume, 1, u"Key", Dword, VolumeLevel::Value, VolumeLevelFromRaw, VolumeLevelToRaw, NoSetter, 0u) \
  X(EventSoundsOn, 1, u"Mute", Dword, bool, BitSet<0x4>, EventSoundsToRaw, SetEventSounds, 0u) \
  X(RingMode, 0, u"Script", Text, RingModeType::Value, RingModeFromScript, RingModeToScript, SetRingMode, Text()) \
  X(CurrentRingtonePath, 0, u"Sound", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(ActiveProfile, 2, u"ActiveProfile", Text, Profile::Value, ProfileFromString, ProfileToString, SetProfile, Text()) \
  X(DisplayRotation, 3, u"Angle", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(MissedCalls, 4, u"Missed Call Count", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(MobileOperator, 5, u"Current Operator Name", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(SignalStrength, 5, u"Signal Strength Raw", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(PhoneRadioOn, 5, u"Status", Dword, bool, BitClear<0x10>, ReadOnly, SetPhoneRadio, 0u) \
  X(IncomingCallRequest, 5, u"Status", Dword, bool, BitSet<0x10000>, ReadOnly, NoSetter, 0u) \
  X(OutgoingCallRequest, 5, u"Status", Dword, bool, BitSet<0x20000>, ReadOnly, NoSetter, 0u) \
  X(AvailableNetwork, 5, u"Cellular System Available", Dword, NetworkType::Value, NetworkTypeFromRaw, ReadOnly, NoSetter, 0u) \
  X(ConnectedNetwork, 5, u"Cellular System Available", Dword, NetworkType::Value, NetworkTypeFromRaw, ReadOnly, NoSetter, 0u) \
  X(DataRadioOn, 5, u"DataServicesDisabled", Dword, bool, NonZero, ReadOnly, SetDataRadio, 0u) \
  X(Cradled, 6, u"Cradled", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(CameraPresent, 6, u"Camera", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(CameraActive, 6, u"CameraEnabled", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(WifiOn, 6, u"WiFi", Dword, bool, BitSet<0x2>, ReadOnly, SetWifiRadio, 0u) \
  X(WifiConnected, 6, u"WiFi", Dword, bool, BitSet<0x10>, ReadOnly, NoSetter, 0u) \
  X(BluetoothPresent, 6, u"Bluetooth", Dword, bool, BitSet<0x8>, ReadOnly, NoSetter, 0u) \
  X(BluetoothStatus, 6, u"Bluetooth", Dword, BluetoothConnectionStatus::Value, BluetoothStatusFromRaw, ReadOnly, SetBluetoothStatus, 0u) \
  X(FlightModeOff, 7, u"Wireless", Dword, bool, FlightModeOffFromPlatform, ReadOnly, SetFlightModeOff, 0u) \
  X(BatteryLife, 8, u"Main", Dword, Dword, HighWord, ReadOnly, NoSetter, 0u) \
  X(BatteryCharging, 8, u"Main", Dword, bool, BitSet<0x2>, ReadOnly, NoSetter, 0u) \
  X(EmailUnread, 9, u"Count", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(SMSUnread, 10, u"Count", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(MMSUnread, 11, u"Count", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(VoicemailUnread, 12, u"Count", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(KeyboardPresent, 13, u"HasKeyboard", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(CurrentTime, 14, u"Time", Binary, Time, CurrentLocalTime, ReadOnly, NoSetter, Binary()) \
  X(TimeZone, 14, u"Timezone Bias", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(TwentyFourHourTime, 15, u"ITime", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(AlarmOn_0, 16, u"AlarmFlags", Binary, bool, AlarmFlagFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmOn_1, 17, u"AlarmFlags", Binary, bool, AlarmFlagFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmOn_2, 18, u"AlarmFlags", Binary, bool, AlarmFlagFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmTime_0, 16, u"AlarmTime", Binary, Time, AlarmTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmTime_1, 17, u"AlarmTime", Binary, Time, AlarmTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmTime_2, 18, u"AlarmTime", Binary, Time, AlarmTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmDays_0, 16, u"AlarmDays", Binary, unsigned char, AlarmDaysFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmDays_1, 17, u"AlarmDays", Binary, unsigned char, AlarmDaysFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AlarmDays_2, 18, u"AlarmDays", Binary, unsigned char, AlarmDaysFromRaw, ReadOnly, NoSetter, Binary()) \
  X(AllDayAppointmentSubject, 19, u"Subject", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(AllDayAppointmentLocation, 19, u"Location", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(AllDayAppointmentBusyStatus, 19, u"Busy Status", Dword, BusyStatus::Value, BusyStatusFromRaw, ReadOnly, NoSetter, 0u) \
  X(CurrentAppointmentSubject, 20, u"Subject", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(CurrentAppointmentLocation, 20, u"Location", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(CurrentAppointmentStartTime, 20, u"Start Time", Binary, Time, AppointmentTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(CurrentAppointmentEndTime, 20, u"End Time", Binary, Time, AppointmentTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(CurrentAppointmentBusyStatus, 20, u"Busy Status", Dword, BusyStatus::Value, BusyStatusFromRaw, ReadOnly, NoSetter, 0u) \
  X(NextAppointmentSubject, 21, u"Subject", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(NextAppointmentLocation, 21, u"Location", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(NextAppointmentStartTime, 21, u"Start Time", Binary, Time, AppointmentTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(NextAppointmentEndTime, 21, u"End Time", Binary, Time, AppointmentTimeFromRaw, ReadOnly, NoSetter, Binary()) \
  X(VersionNumber, 30, u"Version", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(UpdateState, 22, u"UpdateState", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(DoNotShowInstallDialogOnLoad, 23, u"NoInstallDlgOnLoad", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(DoNotShowDownloadDialogOnLoad, 24, u"NoDownloadDlgOnLoad", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(Synchronizing, 25, u"Synchronizing", Dword, bool, NonZero, ReadOnly, SetSynchronizing, 0u) \
  X(HomeBackgroundPath, 26, u"HomeBackgroundPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(CachedBackgroundPath, 26, u"CachedBackgroundPath", Text, Text, Same<Text>, SameBack<Text>, NoSetter, Text()) \
  X(PushMailOn, 26, u"PushMailOn", Dword, bool, NonZero, BoolToRaw, SetPushMail, 0u) \
  X(SyncConfigured, 26, u"ActiveSyncConfigured", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(HomeLSKText, 27, u"HomeLSKText", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HomeLSKPath, 27, u"HomeLSKPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HomeLSKArguments, 27, u"HomeLSKArguments", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HomeRSKText, 27, u"HomeRSKText", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HomeRSKPath, 27, u"HomeRSKPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HomeRSKArguments, 27, u"HomeRSKArguments", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuLSKText, 27, u"LandscapeMenuLSKText", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuLSKPath, 27, u"LandscapeMenuLSKPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuLSKArguments, 27, u"LandscapeMenuLSKArguments", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuRSKText, 27, u"LandscapeMenuRSKText", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuRSKPath, 27, u"LandscapeMenuRSKPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(LandscapeMenuRSKArguments, 27, u"LandscapeMenuRSKArguments", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(Locale, 26, u"Locale", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(DoNotShowWireless, 26, u"DoNotShowWireless", Dword, Dword, OneWhenNonZero, ReadOnly, NoSetter, 0u) \
  X(FadeColor, 26, u"FadeColor", Dword, molvo::Color, ColorFromRaw, ColorToRaw, NoSetter, 0xFFu) \
  X(JxHomeZone, 29, u"Type", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(JxHomeZoneString, 29, u"Tag", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(MirkAndZebHomeZone, 28, u"Enable_IdleModePlugIn", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(MirkAndZebHomeZoneString, 28, u"IdleModeText", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(MoviNandFolder, 31, u"Folder", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(IsSlideOut, 32, u"IsSlideOut", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(BrellanBrowser, 33, u"Browser", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(BrellanUrlPath, 33, u"UrlPath", Text, Text, Same<Text>, ReadOnly, NoSetter, Text()) \
  X(HideInternetBannerUrl, 26, u"HideInternetBannerUrl", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(CameraSensorType, 34, u"SensorType", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(NotShowVoicemail, 27, u"NotShowVoicemail", Dword, bool, NonZero, ReadOnly, NoSetter, 0u) \
  X(PublicModeSetting, 35, u"PublicModeSetting", Dword, Dword, Same<Dword>, SameBack<Dword>, NoSetter, 0u) \
  X(RoamingStatus, 5, u"Status", Dword, bool, BitSet<0x200>, ReadOnly, NoSetter, 0u) \
  X(NoServiceStatus, 5, u"Status", Dword, bool, BitSet<0x200000>, ReadOnly, NoSetter, 0u)
// clang-format on

// What the table says of one value, for the script module and for tests.
struct MachineStatusValueInfo {
  const char* attribute;
  std::size_t key;  // index into kMachineStatusKeys
  const char16_t* valueName;
  bool writable;  // has an unconverter or a setter
};

class MachineStatus {
 public:
  MachineStatus();
  virtual ~MachineStatus();
  MachineStatus(const MachineStatus&) = delete;
  MachineStatus& operator=(const MachineStatus&) = delete;

  static std::span<const MachineStatusValueInfo> Values();

  // Calls visit(info, value) for every value in table order; `value` is the
  // member itself (a RegistryValue of the row's types).
  template <class Visitor>
  void ForEachValue(Visitor&& visit);

  // The soonest ring of alarms 0 to 2 (on, with their days) within the next
  // day, compared by hour and minute with the local time: true and `next`
  // set to its alarm time; false and `next` untouched when none rings.
  bool GetNextAlarm(Time& next);
  // Whether the current appointment's "End Time" (a UTC file time in its
  // first 8 bytes) is earlier than now; false whenever it cannot be read.
  bool IsCurrentAppointmentExpired();
  // Sets the system time to the current system time; the platform's result.
  bool SetSystemTimeByCurrentSystemTime();
  // The address of the telephony line "Cellular Line"; empty on any failure.
  static BString GetPhoneNumber();
  // Returns at once; a thread of its own copies the push-mail state into
  // "PushMailOn" and "ActiveSyncConfigured" of HKCU "Software\Qor\Lumvik".
  void ForceRegistrySync();

 private:
  // The names the table uses.
  using Text = BString;
  using Binary = BinaryRegistryData;
  static constexpr std::nullptr_t ReadOnly = nullptr;
  static constexpr std::nullptr_t NoSetter = nullptr;

  std::array<RegistryKeyPtr, kMachineStatusKeyCount> m_Keys;

 public:
#define LUMVIK_DECLARE_VALUE(name, key, valueName, Raw, T, converter, unconverter, setter, defaultRaw) \
  RegistryValue<Raw, T> name;
  LUMVIK_MACHINE_STATUS_VALUES(LUMVIK_DECLARE_VALUE)
#undef LUMVIK_DECLARE_VALUE
};

template <class Visitor>
void MachineStatus::ForEachValue(Visitor&& visit) {
  const MachineStatusValueInfo* info = Values().data();
#define LUMVIK_VISIT_VALUE(name, ...) visit(*info++, name);
  LUMVIK_MACHINE_STATUS_VALUES(LUMVIK_VISIT_VALUE)
#undef LUMVIK_VISIT_VALUE
}

}  // namespace Lumvik::Services
