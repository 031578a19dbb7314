/*
 * Links the outside player and the page scripts in both directions. Inbound, a registry change
 * reaches OnValueChanged, which finds its Watch and lets React decode the written bytes and post
 * an event to the UI thread. Outbound, the play commands hook the engine first when it is not
 * hooked, then pass the call on. Song texts come from the database's current list, by the caller's
 * index or the engine's track index. The shuffle flag is kept in the database as well as in the
 * engine, so both are updated together.
 */
#include "services/music/service/music_player.h"

#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "foundation/log/debug_printf.h"
#include "foundation/registry/registry_key.h"
#include "platform/tunedeck/protocol.h"
#include "services/music/player/plyx.h"
#include "services/music/service/music_config.h"

namespace Lumvik::Services::Tunedeck {

namespace {

namespace protocol = tunedeck::protocol;

// Each value is a row number of kWatched, so moving or inserting a row there needs the same change
// here.
enum WatchEntry : std::size_t {
  kStatusEntry = 0,
  kPositionEntry = 1,
  kDurationEntry = 2,
  kSettingEntry = 8,
  kIndexEntry = 9,
  kPlaylistsEntry = 10,
  kLibraryEntry = 11,
  kSearchingEntry = 12,
  kMessageEntry = 13,
  kPlayRequestEntry = 14,
};

struct WatchedValue {
  const char16_t* key;
  const char16_t* name;
};

// The last row lies under the music settings key, not the player's information key: it is the slot
// that MusicConfig also reads.
constexpr std::array<WatchedValue, MusicPlayer::kWatchCount> kWatched{{
    {protocol::kInformationKey, protocol::kStatus},
    {protocol::kInformationKey, protocol::kPosition},
    {protocol::kInformationKey, protocol::kDuration},
    {protocol::kInformationKey, protocol::kAlbum},
    {protocol::kInformationKey, protocol::kArtist},
    {protocol::kInformationKey, protocol::kTitle},
    {protocol::kInformationKey, protocol::kAvailable},
    {protocol::kInformationKey, protocol::kVolume},
    {protocol::kInformationKey, protocol::kSetting},
    {protocol::kInformationKey, protocol::kNowPlayingIndex},
    {protocol::kInformationKey, protocol::kPlaylistsChanged},
    {protocol::kInformationKey, protocol::kLibraryChanged},
    {protocol::kInformationKey, protocol::kMediaSearching},
    {protocol::kInformationKey, protocol::kMessage},
    {kMusicSettingsKey, u"assign_playmedia_path"},
}};

// The number a change wrote; none unless it wrote a DWORD's four bytes.
std::optional<std::uint32_t> NumberOf(std::span<const std::uint8_t> written) {
  if (written.size() != sizeof(std::uint32_t)) return std::nullopt;
  std::uint32_t number = 0;
  // Copied rather than cast, since the bytes need not be aligned for a 32-bit read.
  std::memcpy(&number, written.data(), sizeof number);
  return number;
}

// The text a change wrote, up to its terminator, however long.
BString WholeTextOf(std::span<const std::uint8_t> written) {
  // The division drops an odd last byte: 7 bytes give 3 units.
  std::u16string text(written.size() / sizeof(char16_t), u'\0');
  std::memcpy(text.data(), written.data(), text.size() * sizeof(char16_t));
  text.resize(std::u16string_view(text.c_str()).size());
  return BString(text.c_str());
}

// The text a change wrote; empty when it is too long for a setting.
BString TextOf(std::span<const std::uint8_t> written) {
  BString text = WholeTextOf(written);
  // The same limit as in MusicConfig: 259 units pass, 260 give the empty text, which React takes
  // as no request.
  if (text.view().size() >= kMusicSettingCapacity) return BString();
  return text;
}

void TraceStatus(std::uint32_t state) {
  switch (static_cast<protocol::PlayerState>(state)) {
    case protocol::PlayerState::Ready: DebugPrintf(u"[Vtq_STATUS_READY]"); break;
    case protocol::PlayerState::Playing: DebugPrintf(u"[Vtq_STATUS_PLAY]"); break;
    case protocol::PlayerState::Paused: DebugPrintf(u"[Vtq_STATUS_PAUSE]"); break;
    case protocol::PlayerState::Stopped: DebugPrintf(u"[Vtq_STATUS_STOP]"); break;
    case protocol::PlayerState::Closed: DebugPrintf(u"<-- UNHOOKED!!! -->"); break;
    default: break;
  }
}

}  // namespace

// Minutes are not split into hours: 125 gives "-2:05" and 3600 gives "-60:00".
BString FormatRemaining(std::uint32_t seconds) {
  return database::ToBString(formatting::Format(u"-%d:%02d", seconds / 60, seconds % 60));
}

PositionTexts FormatPosition(std::uint32_t position, std::uint32_t duration) {
  PositionTexts texts;
  // The unsigned difference is read as signed, so a position of 130 in a duration of 100 gives -30
  // and the empty result. Position 30 of 120 gives "0:30", "-1:30" and 0.25.
  const auto left = static_cast<std::int32_t>(duration - position);
  if (left < 0) return texts;
  texts.elapsed = database::ToBString(formatting::Format(u"%d:%02d", position / 60, position % 60));
  texts.remaining = FormatRemaining(static_cast<std::uint32_t>(left));
  // When position and duration are both 0, the texts are "0:00" and "-0:00" and the ratio stays 0
  // instead of dividing by zero.
  if (duration != 0) texts.ratio = static_cast<double>(position) / duration;
  return texts;
}

MusicPlayer& MusicPlayer::Instance() {
  // Statics are destroyed in reverse order, so plyx, made first, outlives the player that holds a
  // reference to it.
  static Plyx plyx;
  static MusicPlayer player(plyx, database::MusicDatabase::Store::Instance());
  return player;
}

MusicPlayer::MusicPlayer(IMusicEngine& engine, database::MusicDatabase::Store& store)
    : engine_(engine), database_(store), ui_(Dispatcher::GetMain()), postId_(ui_.NewId()) {
  // Started before the watches, because a play request may arrive as soon as its watch is
  // registered.
  playRequests_.Start();
  // Each value is watched on its own: one refused watch costs no other. The
  // watches come before the shuffle flag is read, so no change falls between.
  for (std::size_t entry = 0; entry < kWatchCount; ++entry) {
    Watch& watch = watches_[entry];
    // The address of this element is handed to the callback, so it must not move while the watch
    // lives; the member array and the deleted copy operations see to that.
    watch = Watch{entry, this, nullptr};
    if (wintypes::Failed(winreg::RegistryNotifyCallback(
            winreg::HKEY_LOCAL_MACHINE, kWatched[entry].key, kWatched[entry].name, OnValueChanged,
            reinterpret_cast<std::uintptr_t>(&watch), nullptr, &watch.handle))) {
      // Null marks a refused watch, which the destructor skips.
      watch.handle = nullptr;
    }
  }
  database_.SetShuffleFlag(engine_.GetShuffle());
}

// The order matters. The watches feed both the request thread and the posts, so they go first; the
// request thread can post as well, so it goes next. The cancel comes last to catch what either has
// posted, since those calls capture `this`.
MusicPlayer::~MusicPlayer() {
  for (Watch& watch : watches_) {
    if (watch.handle && wintypes::Succeeded(winreg::RegistryCloseNotification(watch.handle))) watch.handle = nullptr;
  }
  playRequests_.Stop();
  // At process exit the main Dispatcher may be gone already.
  if (Dispatcher::Find() == &ui_) ui_.Cancel(postId_);
}

template <class Call>
void MusicPlayer::PostToUi(Call&& call) {
  ui_.Post(postId_, std::forward<Call>(call));
}

void MusicPlayer::OnValueChanged(winreg::HREGNOTIFY, std::uintptr_t watch, const void* data, std::uint32_t size) {
  const Watch& changed = *reinterpret_cast<const Watch*>(watch);
  // Null data becomes an empty span, which yields no number and an empty text; of the entries,
  // just the two list changes still raise their event then.
  const std::span<const std::uint8_t> written(static_cast<const std::uint8_t*>(data), data ? size : 0);
  changed.owner->React(changed.entry, written);
}

// Each change is read from what it wrote, so quick writes report each value.
void MusicPlayer::React(std::size_t entry, std::span<const std::uint8_t> written) {
  switch (entry) {
    case kStatusEntry:
      if (const auto state = NumberOf(written)) OnStatus(*state);
      break;
    case kPositionEntry: {
      const auto position = NumberOf(written);
      if (!position) break;
      std::uint32_t duration = 0;
      // Without a known duration 0 is used, so a position of 5 counts as past the end and gives
      // empty texts.
      if (!engine_.GetCurTrackDuration(duration)) duration = 0;
      PostToUi([this, texts = FormatPosition(*position, duration)] {
        onPositionChange.Invoke(texts.elapsed, texts.remaining, texts.ratio);
      });
      break;
    }
    case kDurationEntry:
      if (const auto duration = NumberOf(written)) {
        PostToUi([this, text = FormatRemaining(*duration), seconds = static_cast<std::int32_t>(*duration)] {
          onDurationChange.Invoke(text, seconds);
        });
      }
      break;
    case kSettingEntry:
      if (const auto setting = NumberOf(written)) OnSetting(*setting);
      break;
    case kIndexEntry:
      if (const auto index = NumberOf(written)) {
        PostToUi([this, index = static_cast<std::int32_t>(*index)] { onPlayingIndexChange.Invoke(index); });
      }
      break;
    // The written value is not looked at: a write to either entry raises the event.
    case kPlaylistsEntry:
    case kLibraryEntry: PostToUi([this] { onListChange.Invoke(); }); break;
    case kSearchingEntry:
      if (const auto searching = NumberOf(written)) {
        PostToUi([this, searching = static_cast<std::int32_t>(*searching)] { onMediaSearching.Invoke(searching); });
      }
      break;
    case kMessageEntry:
      if (BString message = WholeTextOf(written); !message.view().empty()) {
        PostToUi([this, message = std::move(message)] { onMessageStr.Invoke(message); });
      }
      break;
    case kPlayRequestEntry:
      if (BString path = TextOf(written); !path.view().empty()) {
        playRequests_.Post([this, path = std::move(path)] { OnPlayRequest(path); });
      }
      break;
    default: break;  // album, artist, title, available and volume raise nothing
  }
}

// State 0 and states that StatusOfPlayerState does not map are dropped without touching the
// engine.
void MusicPlayer::OnStatus(std::uint32_t state) {
  if (state == 0) return;
  const std::optional<MP_STATUS> status = StatusOfPlayerState(state);
  if (!status) return;
  TraceStatus(state);
  // Clearing the mark lets a later command hook again through EnsureHooked.
  if (*status == MP_STATUS_CLOSE) engine_.SetHooked(false);
  // Set before the post, so a handler that calls GetStatus() does not find the status from before
  // this change.
  engine_.SetStatus(*status);
  PostToUi([this, status = *status] { onPlayStatusChange.Invoke(status); });
}

void MusicPlayer::OnSetting(std::uint32_t setting) {
  PostToUi([this, repeat = RepeatOfSetting(setting), shuffle = ShuffleOfSetting(setting)] {
    // Done inside the post because the database belongs to the UI thread, and ahead of the event
    // so that handlers calling GetShuffle() see the new flag.
    database_.SetShuffleFlag(shuffle);
    onSettingChange.Invoke(repeat, shuffle);
  });
}

// On the request thread: the player may have to be started first.
void MusicPlayer::OnPlayRequest(BString path) {
  // The result is not used: the event is posted even when hooking fails.
  Hook();
  PostToUi([this, path = std::move(path)] { onPlaySpecificMediaPath.Invoke(path); });
}

// False also means that the player was hooked already, not just that the launch failed.
bool MusicPlayer::Launch() {
  if (engine_.IsHooked()) return false;
  return engine_.Launch();
}

// The launch is tried just when unhooked, but the engine's Hook runs either way and its result
// alone is returned.
bool MusicPlayer::Hook() {
  if (!engine_.IsHooked()) engine_.Launch();
  return engine_.Hook();
}

// Unlike Hook(), this makes no Launch call. The result is dropped, as the command that follows
// reports its own.
void MusicPlayer::EnsureHooked() {
  if (!engine_.IsHooked()) engine_.Hook();
}

bool MusicPlayer::StartPlay() {
  EnsureHooked();
  return engine_.StartPlay();
}

bool MusicPlayer::PlayPause() {
  EnsureHooked();
  return engine_.PlayPause();
}

bool MusicPlayer::Stop() {
  EnsureHooked();
  return engine_.Stop();
}

bool MusicPlayer::Forward() {
  EnsureHooked();
  return engine_.Forward();
}

bool MusicPlayer::Rewind() {
  EnsureHooked();
  return engine_.Rewind();
}

// The database gets the flag and the new order before the engine is switched, so the track index
// handed to the shuffle is the one the engine reports before the switch.
void MusicPlayer::SetShuffle(bool on) {
  database_.SetShuffleFlag(on);
  if (on) {
    database_.ShuffleNowPlayingList(engine_.GetCurTrackIndex());
  } else {
    database_.ResetShuffleOrder();
  }
  engine_.SetShuffle(on);
}

std::uint32_t MusicPlayer::GetCurTrackDuration() {
  std::uint32_t seconds = 0;
  // A failed read gives 0, so callers cannot tell an unknown duration from an empty one.
  return engine_.GetCurTrackDuration(seconds) ? seconds : 0;
}

std::uint32_t MusicPlayer::GetCurTrackPosition() {
  std::uint32_t seconds = 0;
  return engine_.GetCurTrackPosition(seconds) ? seconds : 0;
}

// The skip of 2 passes over "ID"; a uid with no digits after it, or a shorter one, sends 0 to the
// engine.
void MusicPlayer::EditPlaylist(const BString& uid) { engine_.EditPlaylist(database::ReadLeadingNumber(uid.view(), 2)); }
void MusicPlayer::DeletePlaylist(const BString& uid) {
  engine_.DeletePlaylist(database::ReadLeadingNumber(uid.view(), 2));
}
void MusicPlayer::RenamePlaylist(const BString& uid) {
  engine_.RenamePlaylist(database::ReadLeadingNumber(uid.view(), 2));
}
void MusicPlayer::CopytoPlaylist(const BString& uid) {
  engine_.CopytoPlaylist(database::ReadLeadingNumber(uid.view(), 2));
}

// The member pointer picks the text, so the five getters share one check for an index without a
// song.
BString MusicPlayer::SongField(std::int32_t index, BString database::MusicInfo::*field) const {
  const database::MusicInfo* song = database_.SongAt(index);
  return song ? song->*field : BString();
}

BString MusicPlayer::GetSongTitle(std::int32_t index) const { return SongField(index, &database::MusicInfo::Title); }
BString MusicPlayer::GetSongArtist(std::int32_t index) const { return SongField(index, &database::MusicInfo::Artist); }
BString MusicPlayer::GetSongAlbum(std::int32_t index) const { return SongField(index, &database::MusicInfo::Album); }
BString MusicPlayer::GetSongAlbumArt(std::int32_t index) const {
  return SongField(index, &database::MusicInfo::ArtPath);
}
BString MusicPlayer::GetSongFilePath(std::int32_t index) const {
  return SongField(index, &database::MusicInfo::FilePath);
}

bool MusicPlayer::GetCurInfo(database::MusicPropertyInfo& info) {
  static const database::MusicInfo kNoSong;
  const database::MusicInfo* song = database_.SongAt(engine_.GetCurTrackIndex());
  // The empty song overwrites the texts, so a reused `info` keeps nothing of the previous track.
  if (!song) song = &kNoSong;
  info.Title = song->Title;
  info.Artist = song->Artist;
  info.Album = song->Album;
  info.Genre = song->Genre;
  info.Composer = song->Composer;
  info.Location = song->FilePath;
  const std::uint32_t duration = GetCurTrackDuration();
  // The minutes are padded here, unlike in the position texts: 65 seconds give "01:05".
  info.Length = database::ToBString(formatting::Format(u"%02d:%02d", duration / 60, duration % 60));
  return true;
}

}  // namespace Lumvik::Services::Tunedeck
