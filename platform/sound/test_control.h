// Test face of the sound settings (never called by the system itself): the
// sound records that SndSetSound was asked to set, the playing calls (open,
// play, close, stop) in the order they came, failure plans for the reads and
// the file list, and the wave-output volumes that were set.
//
// While a TestControl is alive, calls are recorded; its destructor forgets
// the records and plans. The stored sounds themselves live in the registry
// of the current device root, so a test sets what SndGetSound answers with
// SetSound. Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace sound::testing {

struct SoundCall {
  std::int32_t event = 0;
  std::u16string path;
  std::u16string displayName;
  SND_SOUNDTYPE type = SND_SOUNDTYPE_ON;
  std::uint32_t flags = 0;
};

// One playing call: "SndOpen" (path; the handle given, 0 when it failed),
// "SndPlayAsync" (handle, flags), "SndClose" (handle), "SndStop" (handle,
// scope).
struct PlaybackCall {
  std::string call;
  std::u16string path;
  HSOUND sound = 0;
  std::uint32_t argument = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Stores the sound of an event as SndGetSound will answer it (not recorded).
  void SetSound(std::int32_t event, SND_SOUNDTYPE type, std::u16string path = {});
  // While set, every SndGetSound fails with E_FAIL.
  void FailReads(bool fail);
  // While set, every SndGetSoundFileList fails with E_FAIL.
  void FailFileList(bool fail);
  // SndSetSound calls since this face was made, oldest first.
  std::vector<SoundCall> SetCalls() const;
  // waveOutSetVolume values since this face was made, oldest first.
  std::vector<std::uint32_t> VolumeCalls() const;
  // Playing calls since this face was made, oldest first.
  std::vector<PlaybackCall> PlaybackCalls() const;
  void ClearCalls();
};

}  // namespace sound::testing
