// IMusicEngine: what the music player service asks of the outside music
// player. Plyx (plyx.h) is its one implementation.
//
// The interface keeps four fields of its own: a context word, the hooked flag,
// the status and the volume last read by Hook. They are atomics: the registry
// notification thread sets the status and the hooked flag while the UI thread
// reads them. Every other operation runs on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/string/bstring.h"
#include "services/music/player/music_status.h"

namespace Lumvik::Services::Tunedeck {

class IMusicEngine {
 public:
  virtual ~IMusicEngine() = default;

  void SetContext(std::uint32_t context) { context_ = context; }
  void SetHooked(bool hooked) { hooked_ = hooked; }
  bool IsHooked() const { return hooked_; }
  void SetStatus(MP_STATUS status) { status_ = status; }
  MP_STATUS GetStatus() const { return status_; }

  virtual bool Launch() = 0;
  virtual bool Hook() = 0;
  virtual bool UnHook() = 0;
  virtual bool StartPlay() = 0;
  virtual bool Play() = 0;
  virtual bool PlayPause() = 0;
  virtual bool Stop() = 0;
  virtual bool Forward() = 0;
  virtual bool Rewind() = 0;
  virtual bool VolumeUp() = 0;
  virtual bool VolumeDown() = 0;
  virtual bool ReloadList(std::int32_t number) = 0;
  virtual bool ReloadListPlay(std::int32_t number) = 0;
  virtual bool GetTitle(BString& title) = 0;
  virtual bool GetAlbum(BString& album) = 0;
  virtual bool GetArtist(BString& artist) = 0;
  virtual bool GetCurTrackPosition(std::uint32_t& seconds) = 0;
  virtual bool SetTimePos(std::uint32_t seconds) = 0;
  virtual bool GetCurTrackDuration(std::uint32_t& seconds) = 0;
  virtual std::uint32_t GetVolume() = 0;
  virtual bool ToggleSettingFlag() = 0;
  virtual bool GetSettingFlag() = 0;
  virtual bool GetForward() = 0;
  // The masked "available" bit: 2 when a previous track exists, else 0.
  virtual std::uint32_t GetRewind() = 0;
  virtual std::int32_t GetCurTrackIndex() = 0;
  virtual bool SetCurTrackIndex(std::int32_t index) = 0;
  virtual MP_REPEAT_STATUS GetRepeat() = 0;
  virtual bool SetRepeat(MP_REPEAT_STATUS mode) = 0;
  virtual bool GetShuffle() = 0;
  virtual bool SetShuffle(bool on) = 0;
  virtual bool EditPlaylist(std::int32_t number) = 0;
  virtual bool AddPlaylist() = 0;
  virtual bool DeletePlaylist(std::int32_t number) = 0;
  virtual bool RenamePlaylist(std::int32_t number) = 0;
  virtual bool CopytoPlaylist(std::int32_t number) = 0;
  virtual bool AddtoPlaylist(const BString& text) = 0;
  virtual bool ShowDRMInfo(const BString& text) = 0;
  virtual bool Activated() = 0;
  virtual bool OpenSelvoMusic() = 0;
  virtual bool OpenSelvoMusic_by_Artist(const BString& artist) = 0;

 protected:
  std::atomic<std::uint32_t> context_{0};
  std::atomic<bool> hooked_{false};
  std::atomic<MP_STATUS> status_{MP_STATUS_STOPPED};
  std::atomic<std::uint32_t> volume_{0};
};

}  // namespace Lumvik::Services::Tunedeck
