/*
 * Stores event sounds in the registry, lists the sound files on the device, and tracks open sounds
 * and the wave volume within the process. SndSetSound checks and records its record and passes it
 * to Store, which the test face also uses; SndGetSound reads the same three values back. SndOpen
 * issues handles that SndPlayAsync and SndClose look up. The handles, the planned failures and the
 * recorded calls share the lock of Settings(), which is held for short steps and not across
 * registry or disk work.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/device/device_path.h"
#include "platform/registry/registry.h"
#include "platform/sound/sound.h"
#include "platform/sound/test_control.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"

namespace sound {
namespace {

struct TestState {
  stand_in::FailurePlan readFailure;
  stand_in::FailurePlan listFailure;
  std::vector<testing::SoundCall> sets;
  std::vector<testing::PlaybackCall> playback;
  std::vector<std::uint32_t> volumes;
};

struct OpenSounds {
  // Handles count up from 1 because 0 means no sound.
  HSOUND next = 1;
  std::set<HSOUND> open;
};

stand_in::StandIn<TestState, OpenSounds>& Settings() {
  static stand_in::StandIn<TestState, OpenSounds> settings;
  return settings;
}

// Both channels start at full level. The value lies outside Settings(), so the end of a test
// leaves the last volume in place.
std::atomic<std::uint32_t> waveVolume{0xFFFFFFFFu};

// Event 1 has a key of its own; any other number is appended to the common key, so event 5 gives
// "ControlPanel\SoundEvents\5".
std::u16string EventKey(std::int32_t event) {
  if (event == SND_EVENT_RINGTONELINE1) return u"ControlPanel\\Sounds\\RingTone0";
  std::u16string key = u"ControlPanel\\SoundEvents\\";
  for (char digit : std::to_string(event)) key += static_cast<char16_t>(digit);
  return key;
}

struct SoundFolder {
  SND_LOCATION location;
  const char16_t* devicePath;
};
constexpr SoundFolder kSoundFolders[] = {
    {SND_LOCATION_ROM, u"\\Windows\\Rings"},
    {SND_LOCATION_USERDATA, u"\\My Documents\\My Ringtones"},
};
// These must be lower case: IsSoundFile lowers only the file's extension before it compares.
constexpr const char16_t* kSoundFileExtensions[] = {u".wav", u".wma", u".mp3", u".mid"};

// The name a sound file is shown by: its file name without folder and extension.
std::u16string DisplayNameOf(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "\Windows\Rings\Old.Phone.mp3" is shown as "Old.Phone". A name
  // whose only dot comes first, such as ".wav", is kept whole.
  const std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::u16string(name);
}

bool IsSoundFile(const std::filesystem::path& file) {
  const std::u16string extension = text::ToLower(file.extension().u16string());
  return std::find(std::begin(kSoundFileExtensions), std::end(kSoundFileExtensions), extension) !=
         std::end(kSoundFileExtensions);
}

// Copies a text into a record field; false when it does not fit with its terminator.
bool FillField(std::u16string_view text, char16_t* field) {
  // At most 259 units fit beside the terminator; a longer text leaves the field untouched.
  if (text.size() >= static_cast<std::size_t>(kSoundPathCapacity)) return false;
  std::copy(text.begin(), text.end(), field);
  field[text.size()] = u'\0';
  return true;
}

SNDFILEINFO ChoiceRecord(const char16_t* displayName, SND_SOUNDTYPE type) {
  SNDFILEINFO record{};
  // The result can be ignored because the callers pass short literals. The path stays empty from
  // the zeroed record.
  FillField(displayName, record.szDisplayName);
  record.sstType = type;
  return record;
}

// The sound files of one folder, by name without regard to case.
void AppendSoundFiles(const SoundFolder& folder, std::vector<SNDFILEINFO>& records) {
  const std::optional<std::filesystem::path> directory = device::MapPath(folder.devicePath);
  std::error_code error;
  // A folder that is missing adds nothing and is no error, so the list still comes back with the
  // other sounds.
  if (!directory || !std::filesystem::is_directory(*directory, error)) return;
  std::vector<std::pair<std::u16string, std::u16string>> files;  // lower-case name, device path
  for (const auto& entry : std::filesystem::directory_iterator(*directory, error)) {
    if (!entry.is_regular_file(error) || !IsSoundFile(entry.path())) continue;
    if (std::optional<std::u16string> devicePath = device::ToDevicePath(entry.path())) {
      files.emplace_back(text::ToLower(entry.path().filename().u16string()), std::move(*devicePath));
    }
  }
  // The directory gives its entries in no fixed order. Sorting pairs also settles names that
  // differ only in case, since the device path then decides.
  std::sort(files.begin(), files.end());
  for (const auto& [name, devicePath] : files) {
    SNDFILEINFO record{};
    record.sstType = SND_SOUNDTYPE_FILE;
    // A file whose path is too long is left out, because a shortened path would no longer name it.
    if (FillField(devicePath, record.szPathName) && FillField(DisplayNameOf(devicePath), record.szDisplayName)) {
      records.push_back(record);
    }
  }
}

void RecordPlayback(testing::PlaybackCall call) {
  auto settings = Settings().Lock();
  if (settings.Recording()) settings.test().playback.push_back(std::move(call));
}

// Copies a terminated text of at most kSoundPathCapacity units; false when it does not fit.
bool CopyField(const char16_t* from, std::u16string& to) {
  // The search stops at the field's capacity, so a text without a terminator is refused without
  // reading past the field.
  const char16_t* end = std::find(from, from + kSoundPathCapacity, u'\0');
  if (end == from + kSoundPathCapacity) return false;
  to.assign(from, end);
  return true;
}

void ReadText(const std::u16string& key, const char16_t* name, char16_t* field) {
  if (winreg::RegistryGetString(winreg::HKEY_CURRENT_USER, key.c_str(), name, field, kSoundPathCapacity) !=
      winreg::S_OK) {
    // A value that cannot be read counts as empty, so the caller always gets a terminated text.
    field[0] = u'\0';
  }
}

HRESULT Store(std::int32_t event, SND_SOUNDTYPE type, const std::u16string& path, const std::u16string& givenDisplay) {
  const std::u16string key = EventKey(event);
  // For a file the given display name is ignored and taken from the path instead:
  // "\Windows\Rings\Bell.wav" is stored with "Bell". The other types keep the name they were
  // given.
  const std::u16string display = type == SND_SOUNDTYPE_FILE ? DisplayNameOf(path) : givenDisplay;
  const winreg::HKEY root = winreg::HKEY_CURRENT_USER;
  if (winreg::RegistrySetString(root, key.c_str(), u"Sound", path.c_str()) != winreg::S_OK ||
      winreg::RegistrySetString(root, key.c_str(), u"DisplayName", display.c_str()) != winreg::S_OK ||
      winreg::RegistrySetDWORD(root, key.c_str(), u"SoundType", static_cast<std::uint32_t>(type)) != winreg::S_OK) {
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace

HRESULT SndGetSound(std::int32_t event, SNDFILEINFO* info) {
  if (!info) return E_INVALIDARG;
  if (Settings().Lock().test().readFailure.NextCallFails()) return E_FAIL;
  const std::u16string key = EventKey(event);
  // Preset because the result of the read is not checked: an event with no stored type reads as
  // on.
  std::uint32_t type = SND_SOUNDTYPE_ON;
  winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, key.c_str(), u"SoundType", &type);
  info->sstType = static_cast<SND_SOUNDTYPE>(type);
  ReadText(key, u"Sound", info->szPathName);
  ReadText(key, u"DisplayName", info->szDisplayName);
  return S_OK;
}

HRESULT SndSetSound(std::int32_t event, const SNDFILEINFO* info, std::uint32_t flags) {
  testing::SoundCall call{event, {}, {}, SND_SOUNDTYPE_ON, flags};
  // Both texts are checked before anything is recorded or stored, so a refused call leaves no
  // trace.
  if (!info || !CopyField(info->szPathName, call.path) || !CopyField(info->szDisplayName, call.displayName)) {
    return E_INVALIDARG;
  }
  call.type = info->sstType;
  {
    // Recorded before the registry is written, so SetCalls shows the call even when Store then
    // fails.
    auto settings = Settings().Lock();
    if (settings.Recording()) settings.test().sets.push_back(call);
  }
  return Store(event, call.type, call.path, call.displayName);
}

HRESULT SndGetSoundFileList(std::int32_t, std::uint32_t locations, SNDFILEINFO** list, int* count) {
  if (!list || !count) return E_INVALIDARG;
  *list = nullptr;
  *count = 0;
  // The outputs are already null and 0 here, so a failing call leaves the caller nothing to free.
  if (Settings().Lock().test().listFailure.NextCallFails()) return E_FAIL;
  // These two entries are present whatever the locations, so the block allocated below is never
  // empty.
  std::vector<SNDFILEINFO> records = {ChoiceRecord(u"None", SND_SOUNDTYPE_NONE),
                                      ChoiceRecord(u"Vibrate", SND_SOUNDTYPE_VIBRATE)};
  for (const SoundFolder& folder : kSoundFolders) {
    // Each folder is tested against its own bit: 0x2 lists only the user's ringtones, and all bits
    // set lists both folders in table order.
    if (locations & folder.location) AppendSoundFiles(folder, records);
  }
  // The caller releases the list with free, so the records are copied out of the vector into a
  // malloc block. A plain byte copy is enough because the record holds only character arrays and
  // an enum.
  auto* copy = static_cast<SNDFILEINFO*>(std::malloc(records.size() * sizeof(SNDFILEINFO)));
  if (!copy) return E_FAIL;
  std::memcpy(copy, records.data(), records.size() * sizeof(SNDFILEINFO));
  *list = copy;
  *count = static_cast<int>(records.size());
  return S_OK;
}

HRESULT SndOpen(const char16_t* path, HSOUND* sound) {
  if (!path || !sound) return E_INVALIDARG;
  *sound = 0;
  const std::optional<std::filesystem::path> file = device::MapPath(path);
  std::error_code error;
  // A folder or a missing file gets no handle. The lock taken here ends with the block, before
  // RecordPlayback takes it again.
  if (file && std::filesystem::is_regular_file(*file, error)) {
    auto settings = Settings().Lock();
    *sound = settings.kept().next++;
    settings.kept().open.insert(*sound);
  }
  // Failed opens are recorded too, with handle 0.
  RecordPlayback({"SndOpen", path, *sound, 0});
  return *sound ? S_OK : E_FAIL;
}

HRESULT SndPlayAsync(HSOUND sound, std::uint32_t flags) {
  RecordPlayback({"SndPlayAsync", {}, sound, flags});
  // Only the handle decides the result; the flags are just recorded.
  return Settings().Lock().kept().open.contains(sound) ? S_OK : E_INVALIDARG;
}

HRESULT SndClose(HSOUND sound) {
  RecordPlayback({"SndClose", {}, sound, 0});
  // The erase count tells whether the handle was open, so closing it twice gives S_OK and then
  // E_INVALIDARG.
  return Settings().Lock().kept().open.erase(sound) ? S_OK : E_INVALIDARG;
}

HRESULT SndStop(SND_SCOPE scope, HSOUND sound) {
  RecordPlayback({"SndStop", {}, sound, static_cast<std::uint32_t>(scope)});
  // Only the process scope with handle 0 is accepted. Open handles stay open and still need
  // SndClose.
  return scope == SND_SCOPE_PROCESS && sound == 0 ? S_OK : E_INVALIDARG;
}

MMRESULT waveOutSetVolume(std::uintptr_t device, std::uint32_t volume) {
  // A device other than 0 is refused before the volume changes or the call is recorded.
  if (device != 0) return MMSYSERR_BADDEVICEID;
  waveVolume = volume;
  auto settings = Settings().Lock();
  if (settings.Recording()) settings.test().volumes.push_back(volume);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(std::uintptr_t device, std::uint32_t* volume) {
  if (device != 0 || !volume) return MMSYSERR_BADDEVICEID;
  *volume = waveVolume;
  return MMSYSERR_NOERROR;
}

namespace testing {

TestControl::TestControl() { Settings().StartRecording(); }

TestControl::~TestControl() { Settings().Reset(); }

void TestControl::SetSound(std::int32_t event, SND_SOUNDTYPE type, std::u16string path) {
  // Goes straight to Store, so it does not appear in SetCalls. The display name is empty unless
  // the type is file, where Store derives it from the path.
  Store(event, type, path, {});
}

void TestControl::FailReads(bool fail) { Settings().Lock().test().readFailure.FailEvery(fail); }

void TestControl::FailFileList(bool fail) { Settings().Lock().test().listFailure.FailEvery(fail); }

std::vector<PlaybackCall> TestControl::PlaybackCalls() const { return Settings().Lock().test().playback; }

std::vector<SoundCall> TestControl::SetCalls() const { return Settings().Lock().test().sets; }

std::vector<std::uint32_t> TestControl::VolumeCalls() const { return Settings().Lock().test().volumes; }

// Empties the three call lists under one lock, so no call can land between them. Planned failures
// and open handles stay as they are.
void TestControl::ClearCalls() {
  auto settings = Settings().Lock();
  settings.test().sets.clear();
  settings.test().playback.clear();
  settings.test().volumes.clear();
}

}  // namespace testing
}  // namespace sound
