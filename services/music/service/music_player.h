// MusicPlayer: the music player as page scripts see it. It drives the outside
// player through an IMusicEngine (the one Plyx of the process), keeps one
// MusicDatabase, and turns fifteen watched registry values of the player
// into nine events.
//
// Threads: the watches run on the registry's notifier thread and only read
// the registry and the engine's atomic fields there; a play request
// ("assign_playmedia_path"), which may start the player and wait for it, is
// handed to a thread of the player's own so that it never holds up the other
// watches. Every event (and the shuffle flag that a setting change carries)
// is posted to the main Dispatcher and fired on the UI thread. Everything
// else runs on the UI thread. The destructor ends the watches, the request
// thread and the posts still pending.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"
#include "services/music/player/music_engine.h"
#include "services/music/queries/music_database.h"

namespace Lumvik::Services::Tunedeck {

// Elapsed and remaining texts and the ratio of a position; empty texts and 0
// when the position lies past the duration.
struct PositionTexts {
  BString elapsed;
  BString remaining;
  double ratio = 0;
};
PositionTexts FormatPosition(std::uint32_t position, std::uint32_t duration);
// "-m:ss".
BString FormatRemaining(std::uint32_t seconds);

class MusicPlayer {
 public:
  static constexpr std::size_t kWatchCount = 15;

  // The process's player over the process's Plyx, made on the first call
  // (on the UI thread, with the main Dispatcher registered).
  static MusicPlayer& Instance();

  // Starts watching at once; needs the main Dispatcher.
  MusicPlayer(IMusicEngine& engine, database::MusicDatabase::Store& store);
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  bool Launch();
  bool Hook();
  bool IsHooked() const { return engine_.IsHooked(); }
  bool StartPlay();
  bool PlayPause();
  bool Stop();
  bool Forward();
  bool Rewind();
  bool SetTimePos(std::uint32_t seconds) { return engine_.SetTimePos(seconds); }
  bool ReloadList(std::int32_t number) { return engine_.ReloadList(number); }
  bool ReloadListPlay(std::int32_t number) { return engine_.ReloadListPlay(number); }

  MP_STATUS GetStatus() const { return engine_.GetStatus(); }
  bool GetShuffle() const { return database_.GetShuffle(); }
  void SetShuffle(bool on);
  MP_REPEAT_STATUS GetRepeat() { return engine_.GetRepeat(); }
  void SetRepeat(MP_REPEAT_STATUS mode) { engine_.SetRepeat(mode); }
  std::int32_t GetCurTrackIndex() { return engine_.GetCurTrackIndex(); }
  void SetCurTrackIndex(std::int32_t index) { engine_.SetCurTrackIndex(index); }
  std::uint32_t GetCurTrackDuration();
  std::uint32_t GetCurTrackPosition();

  void Activated() { engine_.Activated(); }
  void AddPlaylist() { engine_.AddPlaylist(); }
  // The playlist number stands from the third character of `uid` on ("ID12").
  void EditPlaylist(const BString& uid);
  void DeletePlaylist(const BString& uid);
  void RenamePlaylist(const BString& uid);
  void CopytoPlaylist(const BString& uid);
  void AddtoPlaylist(const BString& text) { engine_.AddtoPlaylist(text); }
  void ShowDRMInfo(const BString& text) { engine_.ShowDRMInfo(text); }
  void OpenSelvoMusic() { engine_.OpenSelvoMusic(); }
  void OpenSelvoMusic_by_Artist(const BString& artist) { engine_.OpenSelvoMusic_by_Artist(artist); }

  database::MusicDatabase& Database() { return database_; }
  // Of the song at `index` of the database's current list; empty outside it.
  BString GetSongTitle(std::int32_t index) const;
  BString GetSongArtist(std::int32_t index) const;
  BString GetSongAlbum(std::int32_t index) const;
  BString GetSongAlbumArt(std::int32_t index) const;
  BString GetSongFilePath(std::int32_t index) const;
  // The current track from the current list and the player's duration.
  bool GetCurInfo(database::MusicPropertyInfo& info);

  calvane::event<void(BString, BString, double)> onPositionChange;  // elapsed, remaining, ratio
  calvane::event<void(BString, std::int32_t)> onDurationChange;     // "-m:ss", seconds
  calvane::event<void(MP_STATUS)> onPlayStatusChange;
  calvane::event<void(std::int32_t)> onPlayingIndexChange;
  calvane::event<void(MP_REPEAT_STATUS, bool)> onSettingChange;
  calvane::event<void()> onListChange;
  calvane::event<void(std::int32_t)> onMediaSearching;
  calvane::event<void(BString)> onMessageStr;
  calvane::event<void(BString)> onPlaySpecificMediaPath;

 private:
  struct Watch {
    std::size_t entry;
    MusicPlayer* owner;
    winreg::HREGNOTIFY handle;
  };

  static void OnValueChanged(winreg::HREGNOTIFY, std::uintptr_t watch, const void*, std::uint32_t);
  void React(std::size_t entry, std::span<const std::uint8_t> written);
  void OnStatus(std::uint32_t state);
  void OnSetting(std::uint32_t setting);
  void OnPlayRequest(BString path);
  void EnsureHooked();
  BString SongField(std::int32_t index, BString database::MusicInfo::*field) const;
  template <class Call>
  void PostToUi(Call&& call);

  IMusicEngine& engine_;
  database::MusicDatabase database_;
  Dispatcher& ui_;
  const std::int32_t postId_;
  CWorkerThread playRequests_;
  std::array<Watch, kWatchCount> watches_{};
};

}  // namespace Lumvik::Services::Tunedeck
