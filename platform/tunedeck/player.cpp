/*
 * Carries out commands read from the protocol's values and publishes the resulting track, state,
 * settings and position. OnCommandWritten reads a command, Handle changes the now-playing list,
 * index_, state_ or setting_, and the Publish methods and SetState write the outcome back.
 * Position is computed from the clock rather than counted, so UpdatePosition has to be called
 * repeatedly for playback to advance and to move on at a track's end. Methods that change the
 * track or position update those fields before publishing, because publishing itself runs the
 * end-of-track check.
 */
#include "platform/tunedeck/player.h"

#include <algorithm>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/information.h"

namespace tunedeck {

using protocol::Command;
using protocol::PlayerState;

using information::ReadNumber;
using information::WriteNumber;
using information::WriteText;

namespace {

constexpr std::uint32_t kDefaultVolume = 50;
// Going back within this many seconds of a track's start goes to the track before.
constexpr std::uint32_t kRestartThreshold = 3;

bool TakesText(Command code) { return code == Command::AddToPlaylist || code == Command::ShowRightsInfo; }

// Only these commands have their number read. For the others the recorded value stays 0, so a
// number left over from an earlier command is not taken for theirs.
bool TakesNumber(Command code) {
  switch (code) {
    case Command::SetPlayerFlag:
    case Command::SetShuffle:
    case Command::SetRepeat:
    case Command::SetVolume:
    case Command::Seek:
    case Command::PlayIndex:
    case Command::ReloadList:
    case Command::EditPlaylist:
    case Command::RenamePlaylist:
    case Command::DeletePlaylist:
    case Command::CopyToPlaylist:
    case Command::ReloadListAndPlay: return true;
    default: return false;
  }
}

}  // namespace

// volume_ is declared before songs_, so it is built from `songs` before the move empties it.
// Swapping the two members would build the volume from an empty list.
Player::Player(std::vector<SongFile> songs) : volume_(songs), songs_(std::move(songs)) {
  // Title order is the order in which PlayAll later queues the songs.
  std::sort(songs_.begin(), songs_.end(), [](const SongFile& a, const SongFile& b) { return a.title < b.title; });
  nowPlaying_ = volume_.ReadNowPlaying();
  // The default applies only when no volume is stored; a stored 0 is kept.
  if (!ReadNumber(protocol::kVolume)) WriteNumber(protocol::kVolume, kDefaultVolume);
  setting_ = ReadNumber(protocol::kSetting).value_or(0);
  WriteNumber(protocol::kSetting, setting_);
  WriteText(protocol::kStorageCards, StorageCardList(songs_));
  WriteNumber(protocol::kLibraryChanged, sysclock::GetTickCount());
  WriteNumber(protocol::kMediaSearching, 0);
  PublishTrack();
  SetState(songs_.empty() ? PlayerState::NoMusic : PlayerState::Ready);
}

Player::~Player() { SetState(PlayerState::Closed); }

// Returns a copy made under the lock, so the caller can read it while further commands are
// recorded.
std::vector<ReceivedCommand> Player::Received() const {
  std::lock_guard<std::mutex> guard(receivedLock_);
  return received_;
}

void Player::OnCommandWritten() {
  const auto word = ReadNumber(protocol::kCommand);
  if (!word) return;
  ReceivedCommand command{protocol::CommandOf(*word), protocol::SequenceOf(*word), 0, {}};
  if (TakesNumber(command.code)) command.value = ReadNumber(protocol::kCommandValue).value_or(0);
  if (TakesText(command.code)) command.text = information::ReadText(protocol::kCommandValueString).value_or(u"");
  // Runs before the lock is taken, so a reader of Received() waits only for the append and sees no
  // command that is still being carried out.
  Handle(command);
  std::lock_guard<std::mutex> guard(receivedLock_);
  received_.push_back(std::move(command));
}

void Player::Handle(const ReceivedCommand& command) {
  switch (command.code) {
    case Command::Play:
      // PlayFrom with the unchanged index resumes a paused track where it was and starts a stopped
      // one at 0.
      if (state_ == PlayerState::Paused || state_ == PlayerState::Stopped) PlayFrom(index_);
      break;
    case Command::PlayAll: {
      std::vector<NowPlayingRow> rows;
      for (const SongFile& song : songs_) {
        const auto index = static_cast<std::uint32_t>(rows.size());
        // Both the list index and the shuffle index are the song's place in title order.
        rows.push_back({index, song.filePath, index, song.title, song.album, song.artist, song.albumArt});
      }
      volume_.WriteNowPlaying(rows);
      nowPlaying_ = std::move(rows);
      if (!nowPlaying_.empty()) PlayFrom(0);
      break;
    }
    case Command::Pause: Pause(); break;
    case Command::Stop: StopPlaying(); break;
    case Command::Next: Step(+1); break;
    case Command::Previous: Step(-1); break;
    case Command::SetPlayerFlag:
      SetSettingBits(protocol::kSettingPlayerFlag, command.value ? protocol::kSettingPlayerFlag : 0);
      break;
    case Command::SetShuffle:
      SetSettingBits(protocol::kSettingShuffle, command.value ? protocol::kSettingShuffle : 0);
      break;
    case Command::SetRepeat:
      // Both repeat bits are cleared before one is set, so this command cannot leave the two on
      // together. Any other value turns repeat off.
      SetSettingBits(protocol::kSettingRepeatAll | protocol::kSettingRepeatOne,
                     command.value == protocol::kRepeatAll   ? protocol::kSettingRepeatAll
                     : command.value == protocol::kRepeatOne ? protocol::kSettingRepeatOne
                                                             : 0);
      break;
    case Command::SetVolume: WriteNumber(protocol::kVolume, std::min(command.value, protocol::kMaximumVolume)); break;
    case Command::Seek: Seek(command.value); break;
    case Command::PlayIndex:
      if (command.value < nowPlaying_.size()) PlayFrom(command.value);
      break;
    case Command::ReloadList: TakeNowPlayingList(command.value, false); break;
    case Command::ReloadListAndPlay: TakeNowPlayingList(command.value, true); break;
    case Command::Activated: break;
    default: HandlePlaylistCommand(command); break;
  }
}

// Cases that break go on to announce a playlist change; cases that return changed no playlist, or
// failed to, and announce nothing.
void Player::HandlePlaylistCommand(const ReceivedCommand& command) {
  const auto number = static_cast<std::int32_t>(command.value);
  switch (command.code) {
    case Command::EditPlaylist: editedPlaylist_ = number; return;
    case Command::AddPlaylist:
      // The new playlist also becomes the target of later AddToPlaylist commands. With two
      // playlists present it is named "Playlist 3".
      editedPlaylist_ =
          volume_.AddPlaylist(u"Playlist " + text::Utf8ToUtf16(std::to_string(volume_.Playlists().size() + 1)));
      break;
    case Command::RenamePlaylist:  // renaming asks the user, and our player has no screen
      return;
    case Command::DeletePlaylist:
      if (!volume_.DeletePlaylist(number)) return;
      break;
    case Command::AddToPlaylist: {
      // The file name serves as title unless a known song has this path. Without a backslash,
      // rfind gives npos, and adding 1 wraps to 0, which keeps the whole text.
      std::u16string title = command.text.substr(command.text.rfind(u'\\') + 1);
      for (const SongFile& song : songs_) {
        if (song.filePath == command.text) title = song.title;
      }
      if (!volume_.AddToPlaylist(editedPlaylist_, command.text, title)) return;
      break;
    }
    case Command::CopyToPlaylist:
      for (const NowPlayingRow& row : nowPlaying_) volume_.AddToPlaylist(number, row.filePath, row.title);
      break;
    case Command::ShowRightsInfo: WriteText(protocol::kMessage, command.text + u": no rights information"); return;
    default: return;  // a code our player does not know
  }
  PlaylistsChanged();
}

void Player::PlaylistsChanged() { WriteNumber(protocol::kPlaylistsChanged, sysclock::GetTickCount()); }

void Player::TakeNowPlayingList(std::uint32_t index, bool play) {
  nowPlaying_ = volume_.ReadNowPlaying();
  if (nowPlaying_.empty()) {
    StopPlaying();
    return;
  }
  // An index past the end falls back to the first row: 7 in a list of five gives 0. This must
  // precede publishing, since Duration uses index_ without a range check.
  index_ = index < nowPlaying_.size() ? index : 0;
  if (play) {
    PlayFrom(index_);
  } else {
    PublishTrack();
  }
}

void Player::PlayFrom(std::size_t index) {
  if (index >= nowPlaying_.size()) return;
  // The same row keeps its base when paused, so a track paused at 42 seconds goes on from 42.
  // Another row, or a start from Stopped or Ready, begins at 0.
  if (index != index_ || state_ == PlayerState::Stopped || state_ == PlayerState::Ready) positionBase_ = 0;
  index_ = index;
  // Set before PublishTrack: if the player is already playing, the old tick would count the
  // previous track's time against the new one.
  playStartTick_ = sysclock::GetTickCount();
  PublishTrack();
  SetState(PlayerState::Playing);
}

void Player::Pause() {
  if (state_ != PlayerState::Playing) return;
  // Must come before the state changes, because Position() adds the elapsed time only while
  // playing. With a base of 10 and 5 seconds played, the base becomes 15.
  positionBase_ = Position();
  SetState(PlayerState::Paused);
}

void Player::StopPlaying() {
  if (state_ != PlayerState::Playing && state_ != PlayerState::Paused) return;
  positionBase_ = 0;
  // The state changes before PublishTrack. While still Playing, its end-of-track check could call
  // StopPlaying again without end.
  SetState(PlayerState::Stopped);
  PublishTrack();
}

// Moves one row without changing the state, so a paused player stays paused at the new row's
// start. Forward from the last row does nothing unless repeat-all wraps it to row 0.
void Player::Step(int direction) {
  if (nowPlaying_.empty()) return;
  const std::size_t last = nowPlaying_.size() - 1;
  std::size_t next = index_;
  if (direction > 0) {
    if (index_ < last) {
      next = index_ + 1;
    } else if (RepeatsAll()) {
      next = 0;
    } else {
      return;
    }
  } else if (Position() < kRestartThreshold) {
    if (index_ > 0) {
      next = index_ - 1;
    } else if (RepeatsAll()) {
      next = last;
    }
  }
  index_ = next;
  positionBase_ = 0;
  playStartTick_ = sysclock::GetTickCount();
  PublishTrack();
}

void Player::Seek(std::uint32_t seconds) {
  if (nowPlaying_.empty()) return;
  // Limited to the track's length. Seeking to the very end while playing makes UpdatePosition move
  // on at once.
  positionBase_ = std::min(seconds, Duration());
  playStartTick_ = sysclock::GetTickCount();
  UpdatePosition();
}

void Player::UpdatePosition() {
  // The test for a nonzero duration keeps an empty list, whose duration is 0, from counting as a
  // finished track.
  if (state_ == PlayerState::Playing && Duration() > 0 && Position() >= Duration()) {
    // Repeat-one is tested first, so it wins over moving to the next row.
    if (setting_ & protocol::kSettingRepeatOne) {
      positionBase_ = 0;
      playStartTick_ = sysclock::GetTickCount();
    } else if (index_ + 1 < nowPlaying_.size() || RepeatsAll()) {
      Step(+1);
    } else {
      StopPlaying();
    }
  }
  const std::uint32_t position = Position();
  // An empty publishedPosition_ differs from every number, so even 0 is written after a reset.
  // Otherwise the value is written only when the whole second changes.
  if (publishedPosition_ != position) {
    WriteNumber(protocol::kPosition, position);
    publishedPosition_ = position;
  }
}

std::uint32_t Player::Position() const {
  if (state_ != PlayerState::Playing) return positionBase_;
  // Whole seconds, capped at the track's length: a base of 30 and 2500 ms played give 32. The
  // unsigned 32-bit subtraction still holds if the tick count wraps once.
  return std::min(positionBase_ + (sysclock::GetTickCount() - playStartTick_) / 1000, Duration());
}

// Rows carry no length, so it is looked up by path among the songs. A row whose file is not among
// them gets kUnknownDurationSeconds, and an empty list gives 0.
std::uint32_t Player::Duration() const {
  if (nowPlaying_.empty()) return 0;
  const std::u16string& path = nowPlaying_[index_].filePath;
  for (const SongFile& song : songs_) {
    if (song.filePath == path) return song.durationSeconds;
  }
  return kUnknownDurationSeconds;
}

void Player::SetState(PlayerState state) {
  state_ = state;
  WriteNumber(protocol::kStatus, static_cast<std::uint32_t>(state));
}

void Player::SetSettingBits(std::uint32_t clear, std::uint32_t set) {
  setting_ = (setting_ & ~clear) | set;
  WriteNumber(protocol::kSetting, setting_);
  // Repeat-all decides whether the ends of the list wrap, so a settings change can alter which
  // moves are available.
  PublishAvailable();
}

// Set index_, positionBase_ and playStartTick_ before calling this, since UpdatePosition below may
// step to another track. An empty list publishes empty texts and a duration of 0.
void Player::PublishTrack() {
  const NowPlayingRow empty;
  const NowPlayingRow& row = nowPlaying_.empty() ? empty : nowPlaying_[std::min(index_, nowPlaying_.size() - 1)];
  WriteText(protocol::kTitle, row.title);
  WriteText(protocol::kAlbum, row.album);
  WriteText(protocol::kArtist, row.artist);
  WriteNumber(protocol::kDuration, Duration());
  WriteNumber(protocol::kNowPlayingIndex, static_cast<std::uint32_t>(index_));
  // Forces the position out even when the new track stands at the same second as the last one.
  publishedPosition_.reset();
  UpdatePosition();
  PublishAvailable();
}

void Player::PublishAvailable() {
  std::uint32_t available = 0;
  // On the first of three rows only Next is offered; repeat-all offers both, even for a single
  // row.
  if (!nowPlaying_.empty() && (index_ + 1 < nowPlaying_.size() || RepeatsAll())) available |= protocol::kAvailableNext;
  if (!nowPlaying_.empty() && (index_ > 0 || RepeatsAll())) available |= protocol::kAvailablePrevious;
  WriteNumber(protocol::kAvailable, available);
}

}  // namespace tunedeck
