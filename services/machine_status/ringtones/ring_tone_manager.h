// Lumvik::Services::Ringtones::RingToneManager: the ring tone of the phone
// line: the sound files the platform offers for it, the current one, and a
// preview of one.
//
// The current ring tone is the platform's setting (the sound of the line-1
// ring tone event), asked afresh every time. A preview plays until
// StopPlayingRingtone, the next PlayRingtone or the manager's end; its sound
// handle is kept until then even when the sound has ended. While a manager
// lives it keeps the platform's decoder library loaded. Each operation
// traces to the logger it is given (the application's "lumvikmain") at
// level 0. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/collections/shared_vector_collection.h"
#include "foundation/log/log_line.h"
#include "foundation/string/bstring.h"
#include "platform/library/library.h"
#include "platform/sound/sound.h"

namespace Lumvik::Services::Ringtones {

struct RingTone {
  BString DisplayName;  // the name shown to the user
  BString FilePath;     // full device path of the sound file
};

using RingToneCollection = SharedVectorCollection<RingTone>;

class RingToneManager {
 public:
  // The longest FilePath the platform's sound record holds.
  static constexpr std::int32_t kMaximumPathLength = sound::kSoundPathCapacity - 1;

  // `log` receives the trace lines; null traces nothing.
  explicit RingToneManager(LogPtr log);
  ~RingToneManager();
  RingToneManager(const RingToneManager&) = delete;
  RingToneManager& operator=(const RingToneManager&) = delete;

  // The sound files for the ring tone, in the platform's order, as a new
  // collection holding one reference for the caller; empty when the platform
  // cannot list them.
  RingToneCollection* GetAllRingtones();
  // Stops a running preview, then opens and plays this one once. A file that
  // cannot be opened plays nothing.
  void PlayRingtone(const RingTone& ringTone);
  void StopPlayingRingtone();
  // Both fields empty when the platform cannot tell.
  RingTone GetCurrentRingtone();
  // Makes the file the ring tone (DisplayName is not used). Throws
  // std::invalid_argument, changing nothing, for a FilePath longer than
  // kMaximumPathLength.
  void SetCurrentRingtone(const RingTone& ringTone);

 private:
  LogPtr m_Log;
  sound::HSOUND m_Preview = 0;
  library::HMODULE m_Decoder = 0;
};

}  // namespace Lumvik::Services::Ringtones
