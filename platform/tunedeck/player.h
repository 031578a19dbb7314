// Player: the logic of our music player program, the stand-in for the outside
// player Tunedeck_Eng. It publishes its state under the protocol's key
// (protocol.h), answers every command code, and advances "position" by the
// system clock while it plays. It plays no sound.
//
// Its library is the music files found at start (music_files.h), kept in its
// volume (library_volume.h) together with the now-playing list and the user
// playlists; the now-playing rows are kept crosswise, as the shell reads and
// writes them (the title in the album field and the album in the title field).
//
// One thread only: the player's window thread (player_window.h) calls it.
// The record of received commands may be read from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/tunedeck/library_volume.h"
#include "platform/tunedeck/music_files.h"
#include "platform/tunedeck/protocol.h"

namespace tunedeck {

struct ReceivedCommand {
  protocol::Command code;
  std::uint16_t sequence;
  std::uint32_t value;  // "command_value" when the command takes a number
  std::u16string text;  // "command_value_string" when it takes a text
};

class Player {
 public:
  // Builds the volume from `songs` and publishes the player's values.
  explicit Player(std::vector<SongFile> songs);
  // Publishes the closed state.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Reads "command" and its argument and carries the command out.
  void OnCommandWritten();
  // Writes "position" when the clock moved it, and moves on at a track's end.
  void UpdatePosition();

  // The commands handled so far (each recorded once carried out), oldest first.
  std::vector<ReceivedCommand> Received() const;

 private:
  void Handle(const ReceivedCommand& command);
  void HandlePlaylistCommand(const ReceivedCommand& command);
  void PlayFrom(std::size_t index);
  void Pause();
  void StopPlaying();
  void Step(int direction);
  void Seek(std::uint32_t seconds);
  void TakeNowPlayingList(std::uint32_t index, bool play);
  void SetState(protocol::PlayerState state);
  void SetSettingBits(std::uint32_t clear, std::uint32_t set);
  void PublishTrack();
  void PublishAvailable();
  void PlaylistsChanged();
  std::uint32_t Position() const;
  std::uint32_t Duration() const;
  bool RepeatsAll() const { return (setting_ & protocol::kSettingRepeatAll) != 0; }

  LibraryVolume volume_;
  std::vector<SongFile> songs_;
  std::vector<NowPlayingRow> nowPlaying_;
  std::size_t index_ = 0;
  protocol::PlayerState state_ = protocol::PlayerState::Ready;
  std::uint32_t setting_ = 0;
  // The position is positionBase_ plus, while playing, the time since playStartTick_.
  std::uint32_t positionBase_ = 0;
  std::uint32_t playStartTick_ = 0;
  std::optional<std::uint32_t> publishedPosition_;
  std::int32_t editedPlaylist_ = 0;

  mutable std::mutex receivedLock_;
  std::vector<ReceivedCommand> received_;
};

}  // namespace tunedeck
