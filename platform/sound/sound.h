// The phone's sound settings: the sound that an event makes (a file, vibrate,
// none, or on: the event's own sound), the sound files an event may take,
// playing a sound file, and the wave-output volume.
//
// Production face. The sound of each event is kept in the device registry
// (HKCU "ControlPanel\SoundEvents\<event>", for the ring tone of line 1
// HKCU "ControlPanel\Sounds\RingTone0": "Sound", "DisplayName" and
// "SoundType"), so every process sees the same settings; an event never set
// sounds normally (type on, no file). A sound file set for an event is shown
// by its file name without extension. Sound files are files under the device
// root (see SND_LOCATION). The device has no audio output: playing is only
// accepted, and the wave-output volume is kept for the process and read back
// by waveOutGetVolume. Thread-safe.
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
inline constexpr std::int32_t SND_EVENT_RINGTONELINE1 = 1;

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

// The folders that SndGetSoundFileList looks in, as bits.
enum SND_LOCATION : std::uint32_t {
  SND_LOCATION_ROM = 0x1,       // "\Windows\Rings"
  SND_LOCATION_USERDATA = 0x2,  // "\My Documents\My Ringtones"
  SND_LOCATION_ALL = 0xFFFFFFFFu,
};

// The sounds `event` may take, in the platform's order: the choices "None"
// and "Vibrate" (types none and vibrate, no file), then the sound files
// (".wav", ".wma", ".mp3", ".mid") of each chosen location in turn, by name
// without regard to case, shown by their names without extension. `*list`
// is allocated with malloc (null when `*count` is 0); the caller frees it
// with free.
HRESULT SndGetSoundFileList(std::int32_t event, std::uint32_t locations, SNDFILEINFO** list, int* count);

// An open sound file; 0 is none.
using HSOUND = std::uintptr_t;

// What SndStop stops.
enum SND_SCOPE : std::int32_t {
  SND_SCOPE_PROCESS = 0x1,  // every sound of this process; the handle must be 0
};

// Opens the sound file at a device path; fails when there is no such file.
HRESULT SndOpen(const char16_t* path, HSOUND* sound);
// Starts playing an open sound and returns at once; flags 0 play it once.
HRESULT SndPlayAsync(HSOUND sound, std::uint32_t flags);
HRESULT SndClose(HSOUND sound);
HRESULT SndStop(SND_SCOPE scope, HSOUND sound);

// Multimedia results.
using MMRESULT = std::uint32_t;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;

// The volume of wave-output device 0: left level in the low 16 bits, right
// level in the high 16 bits. Other devices do not exist.
MMRESULT waveOutSetVolume(std::uintptr_t device, std::uint32_t volume);
MMRESULT waveOutGetVolume(std::uintptr_t device, std::uint32_t* volume);

}  // namespace sound
