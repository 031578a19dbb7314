// Qor::Services::Launcher::PlayerController: the launcher's small remote for
// the outside music player (platform/tunedeck/protocol.h): the current
// track's texts and numbers as registry values, and play, pause, next and
// previous.
//
// Commands go to the player's information key as the command word (the
// controller's own sequence << 16 | code), then HKLM is flushed; a missing
// key fails the command. LaunchAudio starts the player and waits for its
// window on the calling thread (50 polls, 100 ms apart, through the sleeper,
// which tests replace).
//
// The six values share one key on the information key. The track's texts
// are writable strings of a script class of their own (TrackText); the times
// read "duration" and "position" afresh, so a key the player creates later is
// read at once.
//
// One process-wide object (Instance), made on first use; UI thread only. Its
// values fire OnValueChanged on the UI thread (RegistryValue).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "foundation/string/bstring.h"
#include "platform/tunedeck/protocol.h"
#include "platform/wintypes/types.h"
#include "services/machine_status/registryvalue/registryvalue.h"

namespace Qor::Services::Launcher {

// A track text ("title", "artist"): a string value, read and written as it
// stands, that scripts see as a class of its own.
class TrackText : public Lumvik::Services::RegistryValue<BString> {
 public:
  using RegistryValue::RegistryValue;
};

class PlayerController {
 public:
  // Scripts receive the platform's BOOL as an object of its own.
  using BOOL = wintypes::BOOL;
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  static constexpr int kLaunchPolls = 50;
  static constexpr std::chrono::milliseconds kLaunchPollInterval{100};

  static PlayerController& Instance();

  PlayerController();
  explicit PlayerController(Sleeper sleeper);
  PlayerController(const PlayerController&) = delete;
  PlayerController& operator=(const PlayerController&) = delete;

  BOOL Play();
  BOOL Pause();
  BOOL PlayNextSong();
  BOOL PlayPreviousSong();
  bool LoadAllSongs();
  bool IsNextSong();
  bool IsPrevSong();
  bool IsAduioEngin();
  bool LaunchAudio();

  TrackText Title;
  TrackText ArtistName;
  Lumvik::Services::RegistryValue<unsigned int, BString> RemainTime;
  Lumvik::Services::RegistryValue<unsigned int, BString> Duration;
  Lumvik::Services::RegistryValue<unsigned int> PlayingIndex;
  Lumvik::Services::RegistryValue<unsigned int> Status;

 private:
  PlayerController(Sleeper sleeper, Lumvik::Services::RegistryKeyPtr informationKey);
  bool SetCommand(tunedeck::protocol::Command code);

  Sleeper sleep_;
  tunedeck::protocol::CommandSequence sequence_;
};

// "m:ss" of a number of seconds ("%d:%02d": 245 gives "4:05").
BString DurationText(std::uint32_t seconds);
// "-m:ss" of what remains of the track; "-0:00" when the position is at or past its end.
BString RemainingTimeText(std::uint32_t duration, std::uint32_t position);

}  // namespace Qor::Services::Launcher
