// Plyx: drives the outside music player Tunedeck_Eng through its registry
// protocol (platform/tunedeck/protocol.h), starts it, and starts the client
// program of the Selvo music service.
//
// Commands go to the information key as the argument first, then the command
// word (sequence << 16 | code), so a player that reacts to "command" reads the
// right argument. The sequence is this object's own (protocol.h); a command
// that finds no key takes no number. It is advanced on the UI thread only.
//
// Launch waits for the player's window on the calling thread (50 polls, 100 ms
// apart, through the sleeper given at construction, which tests replace).
// Every failed registry read gives 0, false or an empty text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/tunedeck/protocol.h"
#include "services/music/player/music_engine.h"

namespace Lumvik::Services::Tunedeck {

class Plyx final : public IMusicEngine {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  static constexpr int kLaunchPolls = 50;
  static constexpr std::chrono::milliseconds kLaunchPollInterval{100};
  // The Selvo client's parameter buffer held 260 units with its terminator.
  static constexpr std::size_t kMaximumParameterLength = 259;

  Plyx();
  explicit Plyx(Sleeper sleeper);

  bool Launch() override;
  bool Hook() override;
  bool UnHook() override;
  bool StartPlay() override;
  bool Play() override { return false; }
  bool PlayPause() override;
  bool Stop() override;
  bool Forward() override;
  bool Rewind() override;
  bool VolumeUp() override;
  bool VolumeDown() override;
  bool ReloadList(std::int32_t number) override;
  bool ReloadListPlay(std::int32_t number) override;
  bool GetTitle(BString& title) override;
  bool GetAlbum(BString& album) override;
  bool GetArtist(BString& artist) override;
  bool GetCurTrackPosition(std::uint32_t& seconds) override;
  bool SetTimePos(std::uint32_t seconds) override;
  bool GetCurTrackDuration(std::uint32_t& seconds) override;
  std::uint32_t GetVolume() override;
  bool ToggleSettingFlag() override;
  bool GetSettingFlag() override;
  bool GetForward() override;
  std::uint32_t GetRewind() override;
  std::int32_t GetCurTrackIndex() override;
  bool SetCurTrackIndex(std::int32_t index) override;
  MP_REPEAT_STATUS GetRepeat() override;
  bool SetRepeat(MP_REPEAT_STATUS mode) override;
  bool GetShuffle() override;
  bool SetShuffle(bool on) override;
  bool EditPlaylist(std::int32_t number) override;
  bool AddPlaylist() override;
  bool DeletePlaylist(std::int32_t number) override;
  bool RenamePlaylist(std::int32_t number) override;
  bool CopytoPlaylist(std::int32_t number) override;
  bool AddtoPlaylist(const BString& text) override;
  bool ShowDRMInfo(const BString& text) override;
  bool Activated() override;
  bool OpenSelvoMusic() override;
  // Refuses an empty artist and one whose parameter would not fit the
  // client's buffer; the artist reaches the client as one argument.
  bool OpenSelvoMusic_by_Artist(const BString& artist) override;

  // The three ways of sending; each returns true, also when the player's key
  // is missing and nothing could be written.
  bool SendCommand(tunedeck::protocol::Command code);
  bool SendCommandValue(tunedeck::protocol::Command code, std::uint32_t value);
  bool SendCommandString(tunedeck::protocol::Command code, const BString& text);

 private:
  struct Argument;
  bool Send(tunedeck::protocol::Command code, const Argument& argument);
  static std::optional<std::uint32_t> ReadNumber(const char16_t* name);
  static std::optional<BString> ReadText(const char16_t* name);
  static bool PlayerWindowExists();
  static bool SelvoClientExists();

  Sleeper sleep_;
  tunedeck::protocol::CommandSequence sequence_;
};

}  // namespace Lumvik::Services::Tunedeck
