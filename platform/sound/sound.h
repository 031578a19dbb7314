// The phone's sound settings: the sound that an event makes (a file, vibrate,
// none, or on: the event's own sound) and the wave-output volume.
//
// Production face. The sound of each event is kept in the device registry
// (HKCU "ControlPanel\SoundEvents\<event>": "Sound", "DisplayName" and
// "SoundType"), so every process sees the same settings; an event never set
// sounds normally (type on, no file). The device has no audio output: the
// wave-output volume is kept for the process and read back by
// waveOutGetVolume. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/wintypes/hresult.h"

namespace sound {

using wintypes::E_FAIL;
using wintypes::E_INVALIDARG;
using wintypes::HRESULT;
using wintypes::S_OK;

// Sound events; 0 stands for all events.
inline constexpr std::int32_t SND_EVENT_ALL = 0;

enum SND_SOUNDTYPE : std::int32_t {
  SND_SOUNDTYPE_ON = 0,
  SND_SOUNDTYPE_FILE = 1,
  SND_SOUNDTYPE_VIBRATE = 2,
  SND_SOUNDTYPE_NONE = 3,
};

inline constexpr int kSoundPathCapacity = 260;

// The sound-file information record.
struct SNDFILEINFO {
  char16_t szPathName[kSoundPathCapacity];
  char16_t szDisplayName[kSoundPathCapacity];
  SND_SOUNDTYPE sstType;
};

// Reads the sound of `event` into `info`; fails for a null record.
HRESULT SndGetSound(std::int32_t event, SNDFILEINFO* info);
// Sets the sound of `event`; the texts must be terminated within their fields.
// `flags` is kept for the test face only; the system passes 0.
HRESULT SndSetSound(std::int32_t event, const SNDFILEINFO* info, std::uint32_t flags);

// Multimedia results.
using MMRESULT = std::uint32_t;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;

// The volume of wave-output device 0: left level in the low 16 bits, right
// level in the high 16 bits. Other devices do not exist.
MMRESULT waveOutSetVolume(std::uintptr_t device, std::uint32_t volume);
MMRESULT waveOutGetVolume(std::uintptr_t device, std::uint32_t* volume);

}  // namespace sound
