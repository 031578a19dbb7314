/*
 * Carries out on the device what writing a device value asks for, and reads the push-mail state
 * back. The profile, ring-mode and ring-volume setters lead to EnsureAllEventsSoundType, which
 * changes the sound only when its type differs. Phone and wifi switching share SetRadioState,
 * while the data radio is stopped through dial-up and radio-interface calls. Event sounds are a
 * registry bit in the key of a notification class, and push mail goes through provisioning
 * documents built and processed here. Negative platform statuses become std::runtime_error in the
 * radio and flight-mode setters alone.
 */
#include "services/machine_status/status/setters.h"

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/bluetooth/bluetooth.h"
#include "platform/registry/registry.h"
#include "platform/ril/ril.h"
#include "platform/telephony/device_sync.h"
#include "platform/telephony/dialup.h"
#include "services/machine_status/status/auxiliary_values.h"
#include "services/machine_status/status/conversions.h"

namespace Lumvik::Services {
namespace {

constexpr const char16_t* kShellOverridesKey = u"ControlPanel\\Notifications\\ShellOverrides";
constexpr const char16_t* kRingCategoryKey = u"ControlPanel\\SoundCategories\\Ring";
constexpr const char16_t* kNotificationsKey = u"ControlPanel\\Notifications";
constexpr const char16_t* kWlanKey = u"Software\\Qor\\Linkdesk\\WLAN";

// The notification classes whose sounds follow the event-sound switch.
constexpr const char16_t* kSoundingNotificationClasses[] = {
    u"{F55615D6-D29E-4db8-8C75-98125D1A7253}", u"{DDBD3B44-80B0-4b24-9DC4-839FEA6E559E}",
    u"{A877D661-239C-47a7-9304-0D347F580408}", u"{A877D65B-239C-47a7-9304-0D347F580408}",
    u"{15F11F90-8A5F-454c-89FC-BA9B7AAB0CAD}",
};

constexpr std::uint32_t kSoundOptionBit = 0x1;
// Room for the longest registry key name, 255 characters, and its terminating null.
constexpr std::uint32_t kSubkeyNameChars = 256;

// The data radio's device-specific command: code 0x539, argument 1.
constexpr std::uint32_t kDataRadioCommand[2] = {0x539, 1};
constexpr std::uint32_t kAllNotificationClasses = 0x80FF0000u;
constexpr int kDialUpRecords = 10;

// Reads the whole value, changes one bit and writes it back, so the other option bits survive: 0x6
// becomes 0x7 when switched on, and 0x7 becomes 0x6 when switched off.
void SetNotificationSoundOption(const std::u16string& classKey, bool on) {
  const winreg::HKEY user = winreg::HKEY_CURRENT_USER;
  const unsigned int options = ReadAuxiliaryDword(user, classKey.c_str(), u"Options");
  WriteAuxiliaryDword(user, classKey.c_str(), u"Options",
                      on ? (options | kSoundOptionBit) : (options & ~kSoundOptionBit));
}

std::u16string NotificationClassKey(std::u16string_view name) {
  return std::u16string(kNotificationsKey) + u'\\' + std::u16string(name);
}

void SilenceEveryNotificationClass() {
  winreg::HKEY notifications = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_CURRENT_USER, kNotificationsKey, 0, 0, &notifications) !=
      winreg::ERROR_SUCCESS) {
    return;
  }
  std::uint32_t subkeys = 0;
  if (winreg::RegQueryInfoKey(notifications, &subkeys, nullptr) == winreg::ERROR_SUCCESS) {
    for (std::uint32_t index = 0; index < subkeys; ++index) {
      char16_t name[kSubkeyNameChars] = {};
      // RegEnumKeyEx replaces the buffer size with the length of the name it read, so the size is
      // set anew for each subkey; otherwise a short name would leave too little room for a longer
      // one after it.
      std::uint32_t nameChars = kSubkeyNameChars;
      // A name that cannot be read is skipped: an empty one would name the parent key.
      if (winreg::RegEnumKeyEx(notifications, index, name, &nameChars) != winreg::ERROR_SUCCESS) continue;
      SetNotificationSoundOption(NotificationClassKey(name), false);
    }
  }
  winreg::RegCloseKey(notifications);
}

// Ends the dial-up connections whose device type contains "modem", compared with case. A
// connection whose status cannot be read is left alone, and a failed listing hangs up nothing.
void HangUpModemConnections() {
  telephony::RASCONN connections[kDialUpRecords] = {};
  // RAS learns the record layout from the size in the first record; the byte count passed beside
  // it covers the whole array.
  connections[0].dwSize = sizeof(telephony::RASCONN);
  std::uint32_t bytes = sizeof connections;
  std::uint32_t count = 0;
  if (telephony::RasEnumConnections(connections, &bytes, &count) != 0) return;
  for (std::uint32_t i = 0; i < count; ++i) {
    telephony::RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    if (telephony::RasGetConnectStatus(connections[i].hrasconn, &status) != 0) continue;
    if (std::u16string_view(status.szDeviceType).find(u"modem") != std::u16string_view::npos) {
      telephony::RasHangUp(connections[i].hrasconn);
    }
  }
}

// The radio interface reports through callbacks, but nothing here waits for a report, so both are
// empty.
void IgnoreRadioResult(std::uint32_t, ril::HRESULT, const void*, std::uint32_t, std::uint32_t) {}
void IgnoreRadioNotification(std::uint32_t, const void*, std::uint32_t, std::uint32_t) {}

// The status of opening the radio interface and sending the command.
ril::HRESULT StopModemDataServices() {
  ril::HRIL radio = 0;
  ril::HRESULT status =
      ril::RIL_Initialize(1, &IgnoreRadioResult, &IgnoreRadioNotification, kAllNotificationClasses, 0, &radio);
  // A failed start gives no handle to release, so it returns before the deinitialisation.
  if (status < 0) return status;
  // The two words go out as 8 raw bytes. The status tells whether the command was issued; a later
  // result would go to IgnoreRadioResult.
  status =
      ril::RIL_DevSpecific(radio, reinterpret_cast<const std::uint8_t*>(kDataRadioCommand), sizeof kDataRadioCommand);
  ril::RIL_Deinitialize(radio);
  return status;
}

// A provisioning document: each line indented by its tabs and ended by a line feed.
struct DocumentLine {
  int depth;
  const char16_t* text;
};

// A line of depth 2 becomes two tabs, its text and a line feed. The text is copied as it stands,
// with no XML escaping.
std::u16string ProvisioningDocument(std::initializer_list<DocumentLine> lines) {
  std::u16string document;
  for (const DocumentLine& line : lines) {
    document.append(static_cast<std::size_t>(line.depth), u'\t');
    document += line.text;
    document += u'\n';
  }
  return document;
}

// Processes a document; the answer, or none when the platform gave none.
std::optional<std::u16string> ProcessProvisioning(const std::u16string& document) {
  char16_t* answer = nullptr;
  const telephony::HRESULT status =
      telephony::DMProcessConfigXML(document.c_str(), telephony::CFGFLAG_PROCESS, &answer);
  std::optional<std::u16string> text;
  // The text is copied before its buffer is freed, and an answer that comes with a failed status
  // counts as none. Freeing null does nothing, so the call below needs no check.
  if (status >= 0 && answer) text.emplace(answer);
  std::free(answer);
  return text;
}

// Only negative statuses are failures; success codes other than 0 pass.
void ThrowIfFailed(telephony::HRESULT status, const char* message) {
  if (status < 0) throw std::runtime_error(message);
}

}  // namespace

void SetSystemVolume(const unsigned int& percent) {
  sound::waveOutSetVolume(0, VolumeToRaw(0, percent));
  WriteAuxiliaryDword(winreg::HKEY_CURRENT_USER, kShellOverridesKey, u"SavedVolume", SavedVolumeLevel(percent));
}

void SetRingVolume(const unsigned int& percent) {
  const unsigned int limited = LimitPercent(percent);
  // Steps of 20 percent, with 1 to 19 kept from falling to 0: 10 gives 1 where plain division
  // would give 0, 45 gives 2 and 100 gives 5.
  const unsigned int initialVolume = (limited >= 1 && limited <= 19) ? 1 : limited / 20;
  WriteAuxiliaryDword(winreg::HKEY_CURRENT_USER, kRingCategoryKey, u"InitVol", initialVolume);
  WriteAuxiliaryDword(winreg::HKEY_CURRENT_USER, kShellOverridesKey, u"SavedRingerVolume", SavedVolumeLevel(limited));
  // Volume 0 leaves the profile as it is.
  if (limited > 0) SetProfile(Profile::Normal);
}

void SetEventSounds(const bool& on) {
  // The two directions differ in reach: off clears the bit in every class found in the registry,
  // on sets it in the listed classes alone.
  if (!on) {
    SilenceEveryNotificationClass();
    return;
  }
  for (const char16_t* notificationClass : kSoundingNotificationClasses) {
    SetNotificationSoundOption(NotificationClassKey(notificationClass), true);
  }
}

void SetRingMode(const RingModeType::Value&) { SetProfile(Profile::Normal); }

void EnsureAllEventsSoundType(sound::SND_SOUNDTYPE type) {
  sound::SNDFILEINFO current{};
  // A matching type ends here, so when SoundProfileMonitor writes a profile to follow the current
  // sound, SetProfile does not set that sound a second time.
  if (sound::SndGetSound(sound::SND_EVENT_ALL, &current) < 0 || current.sstType == type) return;
  sound::SNDFILEINFO wanted{};
  wanted.sstType = type;
  sound::SndSetSound(sound::SND_EVENT_ALL, &wanted, 0);
}

void SetProfile(const Profile::Value& profile) {
  switch (profile) {
    case Profile::Silent: EnsureAllEventsSoundType(sound::SND_SOUNDTYPE_NONE); break;
    case Profile::Vibrate: EnsureAllEventsSoundType(sound::SND_SOUNDTYPE_VIBRATE); break;
    case Profile::Normal: EnsureAllEventsSoundType(sound::SND_SOUNDTYPE_ON); break;
    // Automatic gets no sound type here; SoundProfileMonitor::ApplyAutomaticProfile picks one from
    // the appointments.
    default: break;
  }
}

// The status starts as that of the listing and is replaced by each change. When every matching
// device is already in the wanted state, the listing's success remains, so switching on a radio
// that is on does not make SetPhoneRadio or SetWifiRadio throw.
telephony::HRESULT SetRadioState(std::uint32_t state, telephony::RADIODEVTYPE type,
                                 std::optional<std::u16string_view> name) {
  telephony::RDD* devices = nullptr;
  telephony::HRESULT status = telephony::GetWirelessDevices(&devices, 0);
  if (status < 0) return status;
  for (telephony::RDD* device = devices; device; device = device->pNext) {
    if (device->DeviceType != type || device->dwState == state) continue;
    if (name && *name != device->pszDeviceName) continue;
    status = telephony::ChangeRadioState(device, state, telephony::RADIODEVICES_PRE_SAVE);
  }
  // The records belong to the list, so it is freed only after the last change has used them.
  if (devices) telephony::FreeDeviceList(devices);
  return status;
}

void SetPhoneRadio(const bool& on) {
  ThrowIfFailed(SetRadioState(on ? 1 : 0, telephony::RADIODEVICES_PHONE, std::nullopt),
                "Failed to turn the phone radio off.");
}

void SetWifiRadio(const bool& on) {
  BString name = ReadAuxiliaryString(winreg::HKEY_LOCAL_MACHINE, kWlanKey, u"DeviceName");
  // Without a configured device name the default one is used, so the search is always narrowed by
  // name. The view passed below stays valid because `name` outlives the call.
  if (name.length() == 0) name = telephony::kDefaultWlanName;
  ThrowIfFailed(SetRadioState(on ? 1 : 0, telephony::RADIODEVICES_MANAGED, name.view()),
                "Failed to turn the wifi radio off.");
}

void SetDataRadio(const bool&) {
  HangUpModemConnections();
  const ril::HRESULT status = StopModemDataServices();
  // E_NOTIMPL is let through, so a radio interface that lacks the command does not make the setter
  // throw.
  if (status < 0 && status != ril::E_NOTIMPL) throw std::runtime_error("Failed to turn the data radio off.");
}

void SetFlightModeOff(const bool& off) {
  // The value means flight mode is off, so true passes 1 and false passes 0.
  ThrowIfFailed(telephony::SetWirelessState(off ? 1 : 0), "Failed to enter or leave fight mode.");
}

void SetBluetoothStatus(const BluetoothConnectionStatus::Value& status) {
  switch (status) {
    case BluetoothConnectionStatus::Connectable: bluetooth::BthSetMode(bluetooth::BTH_CONNECTABLE); break;
    case BluetoothConnectionStatus::Discoverable: bluetooth::BthSetMode(bluetooth::BTH_DISCOVERABLE); break;
    default: bluetooth::BthSetMode(bluetooth::BTH_POWER_OFF); break;
  }
}

void SetSynchronizing(const bool& on) {
  if (on) {
    telephony::StartSync();
  } else {
    telephony::StopSync();
  }
}

int QueryPushMailState() {
  const std::optional<std::u16string> answer = ProcessProvisioning(ProvisioningDocument({
      {0, u"<wap-provisioningdoc>"},
      {1, u"<characteristic type=\"Sync\">"},
      {2, u"<characteristic type=\"Connection\">"},
      {3, u"<parm-query name=\"Server\"/>"},
      {2, u"</characteristic>"},
      {2, u"<characteristic type=\"Settings\">"},
      {3, u"<parm-query name=\"PeakFrequency\"/>"},
      {3, u"<parm-query name=\"OffPeakFrequency\"/>"},
      {2, u"</characteristic>"},
      {1, u"</characteristic>"},
      {0, u"</wap-provisioningdoc>"},
  }));
  // The answer is searched as plain text: an empty attribute anywhere in it, not just in the
  // server setting, gives -1.
  if (!answer || answer->find(u"\"\"") != std::u16string::npos) return -1;
  // One of the two frequencies at -1 is enough: peak 0 with off-peak -1 gives 1. The opening quote
  // before PeakFrequency keeps the first search from matching inside OffPeakFrequency.
  if (answer->find(u"\"PeakFrequency\" value=\"-1\"") != std::u16string::npos ||
      answer->find(u"\"OffPeakFrequency\" value=\"-1\"") != std::u16string::npos) {
    return 1;
  }
  return 0;
}

// Writes both frequencies as -1 for on and 0 for off, the values QueryPushMailState tells apart;
// keep the two in step. The answer is not examined.
void SetPushMail(const bool& on) {
  ProcessProvisioning(ProvisioningDocument({
      {0, u"<wap-provisioningdoc>"},
      {1, u"<characteristic type=\"Sync\">"},
      {2, u"<characteristic type=\"Settings\">"},
      {3, on ? u"<parm name=\"PeakFrequency\" value=\"-1\"/>" : u"<parm name=\"PeakFrequency\" value=\"0\"/>"},
      {3, on ? u"<parm name=\"OffPeakFrequency\" value=\"-1\"/>" : u"<parm name=\"OffPeakFrequency\" value=\"0\"/>"},
      {2, u"</characteristic>"},
      {1, u"</characteristic>"},
      {0, u"</wap-provisioningdoc>"},
  }));
}

}  // namespace Lumvik::Services
