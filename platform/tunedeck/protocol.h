// The music player's registry protocol: the one key under which the player
// Tunedeck_Eng publishes its state and the shell writes its commands, the
// value names, the player's state numbers and the command codes.
//
// Both sides use this header: the shell's adapter (services/music/player) and
// our player program (tunedeck_player.h). Constants only; no state.
//
// A command is written as the argument first ("command_value" or
// "command_value_string"), then the command word, so that a player that reacts
// to "command" always reads the argument that belongs to it.
#pragma once

#include <cstdint>

namespace tunedeck::protocol {

// HKEY_LOCAL_MACHINE.
inline constexpr const char16_t* kInformationKey = u"\\Software\\Qor\\Tunedeck_Eng\\information";
inline constexpr const char16_t* kWindowClass = u"TUNE_DECK_ENG";
inline constexpr const char16_t* kProgram = u"\\Windows\\Tunedeck_eng.exe";
inline constexpr const char16_t* kMinimizedStart = u"minimize";

// Values the player writes.
inline constexpr const char16_t* kStatus = u"status";
inline constexpr const char16_t* kVolume = u"volumn";  // spelled so by the player
inline constexpr const char16_t* kTitle = u"title";
inline constexpr const char16_t* kAlbum = u"album";
inline constexpr const char16_t* kArtist = u"artist";
inline constexpr const char16_t* kPosition = u"position";
inline constexpr const char16_t* kDuration = u"duration";
inline constexpr const char16_t* kSetting = u"setting";
inline constexpr const char16_t* kAvailable = u"available";
inline constexpr const char16_t* kNowPlayingIndex = u"nowplaying_index";
inline constexpr const char16_t* kPlaylistsChanged = u"user_playlist_update_tickcount";
inline constexpr const char16_t* kLibraryChanged = u"Media_update_tickcount";
inline constexpr const char16_t* kMediaSearching = u"Media_searching";
inline constexpr const char16_t* kMessage = u"Message_String";
inline constexpr const char16_t* kStorageCards = u"available_storage_card";

// Values the shell writes.
inline constexpr const char16_t* kCommand = u"command";
inline constexpr const char16_t* kCommandValue = u"command_value";
inline constexpr const char16_t* kCommandValueString = u"command_value_string";

// "status".
enum class PlayerState : std::uint32_t {
  Unknown = 0,
  Searching = 1,
  Ready = 2,
  NoMusic = 3,
  Playing = 4,
  Paused = 5,
  Stopped = 6,
  Closed = 7,
};
inline constexpr std::uint32_t kHighestPlayerState = 7;

// "setting" bits.
inline constexpr std::uint32_t kSettingPlayerFlag = 1u << 0;
inline constexpr std::uint32_t kSettingRepeatAll = 1u << 1;
inline constexpr std::uint32_t kSettingShuffle = 1u << 2;
inline constexpr std::uint32_t kSettingRepeatOne = 1u << 6;

// "available" bits.
inline constexpr std::uint32_t kAvailableNext = 1u << 0;
inline constexpr std::uint32_t kAvailablePrevious = 1u << 1;

// Repeat modes as the shell numbers them (the argument of SetRepeat).
inline constexpr std::uint32_t kRepeatOff = 0;
inline constexpr std::uint32_t kRepeatAll = 1;
inline constexpr std::uint32_t kRepeatOne = 2;

// The low 16 bits of "command".
enum class Command : std::uint16_t {
  Play = 1,
  PlayAll = 2,
  Pause = 3,
  Stop = 4,
  Next = 5,
  Previous = 7,
  SetPlayerFlag = 9,
  SetShuffle = 10,
  SetRepeat = 11,
  SetVolume = 13,
  Seek = 17,
  PlayIndex = 18,
  ReloadList = 19,
  EditPlaylist = 20,
  AddPlaylist = 21,
  RenamePlaylist = 22,
  DeletePlaylist = 23,
  AddToPlaylist = 24,
  CopyToPlaylist = 25,
  ShowRightsInfo = 26,
  Activated = 27,
  ReloadListAndPlay = 28,
};

inline constexpr std::uint32_t CommandWord(std::uint16_t sequence, Command code) {
  return (std::uint32_t{sequence} << 16) | static_cast<std::uint16_t>(code);
}
// One sender's command words: its private 16-bit sequence number starts at 0,
// goes up by one per command and wraps from 65535 to 0. Each sender (the
// shell's adapter, the launcher's player controller) keeps its own.
class CommandSequence {
 public:
  std::uint32_t NextWord(Command code) { return CommandWord(next_++, code); }

 private:
  std::uint16_t next_ = 0;
};

inline constexpr Command CommandOf(std::uint32_t word) { return static_cast<Command>(word & 0xFFFF); }
inline constexpr std::uint16_t SequenceOf(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }

// The player's volume range and the shell's step.
inline constexpr std::uint32_t kMaximumVolume = 100;
inline constexpr std::uint32_t kVolumeStep = 5;

}  // namespace tunedeck::protocol
