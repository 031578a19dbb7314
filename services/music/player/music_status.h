// The player's status and repeat mode as the shell sees them, and how the
// player's own numbers ("status", "setting") map onto them. Pure functions.
#pragma once

#include <cstdint>
#include <optional>

namespace Lumvik::Services::Tunedeck {

enum MP_STATUS : std::int32_t {
  MP_STATUS_UNKNOWN = 0,
  MP_STATUS_SEARCHING = 1,
  MP_STATUS_STOPPED = 2,
  MP_STATUS_PLAYING = 3,
  MP_STATUS_PAUSED = 4,
  MP_STATUS_NOMUSIC = 5,
  MP_STATUS_CLOSE = 6,
  MP_STATUS_READY = 7,
};

enum MP_REPEAT_STATUS : std::int32_t {
  MP_REPEAT_OFF = 0,
  MP_REPEAT_ON = 1,
  MP_REPEAT_ONE = 2,
};

// The status of a "status" number 0 to 7; nothing for larger numbers, which
// leave the shell's status as it was.
std::optional<MP_STATUS> StatusOfPlayerState(std::uint32_t playerState);

// Repeat all wins over repeat one when "setting" has both bits.
MP_REPEAT_STATUS RepeatOfSetting(std::uint32_t setting);
bool ShuffleOfSetting(std::uint32_t setting);

}  // namespace Lumvik::Services::Tunedeck
