#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/sound/sound.h"
#include "platform/sound/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace sound {
namespace {

struct TestState {
  stand_in::FailurePlan readFailure;
  std::vector<testing::SoundCall> sets;
  std::vector<std::uint32_t> volumes;
};

stand_in::StandIn<TestState>& Settings() {
  static stand_in::StandIn<TestState> settings;
  return settings;
}

std::atomic<std::uint32_t> waveVolume{0xFFFFFFFFu};

std::u16string EventKey(std::int32_t event) {
  std::u16string key = u"ControlPanel\\SoundEvents\\";
  for (char digit : std::to_string(event)) key += static_cast<char16_t>(digit);
  return key;
}

// Copies a terminated text of at most kSoundPathCapacity units; false when it does not fit.
bool CopyField(const char16_t* from, std::u16string& to) {
  const char16_t* end = std::find(from, from + kSoundPathCapacity, u'\0');
  if (end == from + kSoundPathCapacity) return false;
  to.assign(from, end);
  return true;
}

void ReadText(const std::u16string& key, const char16_t* name, char16_t* field) {
  if (winreg::RegistryGetString(winreg::HKEY_CURRENT_USER, key.c_str(), name, field, kSoundPathCapacity) !=
      winreg::S_OK) {
    field[0] = u'\0';
  }
}

HRESULT Store(std::int32_t event, SND_SOUNDTYPE type, const std::u16string& path, const std::u16string& display) {
  const std::u16string key = EventKey(event);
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
  std::uint32_t type = SND_SOUNDTYPE_ON;
  winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, key.c_str(), u"SoundType", &type);
  info->sstType = static_cast<SND_SOUNDTYPE>(type);
  ReadText(key, u"Sound", info->szPathName);
  ReadText(key, u"DisplayName", info->szDisplayName);
  return S_OK;
}

HRESULT SndSetSound(std::int32_t event, const SNDFILEINFO* info, std::uint32_t flags) {
  testing::SoundCall call{event, {}, {}, SND_SOUNDTYPE_ON, flags};
  if (!info || !CopyField(info->szPathName, call.path) || !CopyField(info->szDisplayName, call.displayName)) {
    return E_INVALIDARG;
  }
  call.type = info->sstType;
  {
    auto settings = Settings().Lock();
    if (settings.Recording()) settings.test().sets.push_back(call);
  }
  return Store(event, call.type, call.path, call.displayName);
}

MMRESULT waveOutSetVolume(std::uintptr_t device, std::uint32_t volume) {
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
  Store(event, type, path, {});
}

void TestControl::FailReads(bool fail) { Settings().Lock().test().readFailure.FailEvery(fail); }

std::vector<SoundCall> TestControl::SetCalls() const { return Settings().Lock().test().sets; }

std::vector<std::uint32_t> TestControl::VolumeCalls() const { return Settings().Lock().test().volumes; }

void TestControl::ClearCalls() {
  auto settings = Settings().Lock();
  settings.test().sets.clear();
  settings.test().volumes.clear();
}

}  // namespace testing
}  // namespace sound
