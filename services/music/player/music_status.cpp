/*
 * Translates the player's state numbers and setting bits into the shell's enums, through a table
 * and bit tests.
 */
#include "services/music/player/music_status.h"

#include <array>

#include "platform/tunedeck/protocol.h"

namespace Lumvik::Services::Tunedeck {

namespace protocol = tunedeck::protocol;

std::optional<MP_STATUS> StatusOfPlayerState(std::uint32_t playerState) {
  // The index is the player's number, whose order differs from MP_STATUS: state 4 gives
  // MP_STATUS_PLAYING, which is 3, and state 6 gives MP_STATUS_STOPPED, which is 2.
  static constexpr std::array<MP_STATUS, protocol::kHighestPlayerState + 1> kStatusOfState{
      MP_STATUS_UNKNOWN, MP_STATUS_SEARCHING, MP_STATUS_READY,   MP_STATUS_NOMUSIC,
      MP_STATUS_PLAYING, MP_STATUS_PAUSED,    MP_STATUS_STOPPED, MP_STATUS_CLOSE};
  if (playerState > protocol::kHighestPlayerState) return std::nullopt;
  return kStatusOfState[playerState];
}

MP_REPEAT_STATUS RepeatOfSetting(std::uint32_t setting) {
  if (setting & protocol::kSettingRepeatAll) return MP_REPEAT_ON;
  if (setting & protocol::kSettingRepeatOne) return MP_REPEAT_ONE;
  return MP_REPEAT_OFF;
}

bool ShuffleOfSetting(std::uint32_t setting) { return (setting & protocol::kSettingShuffle) != 0; }

}  // namespace Lumvik::Services::Tunedeck
