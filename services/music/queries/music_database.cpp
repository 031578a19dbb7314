/*
 * Turns view ids and conditions into store queries and keeps the answers as current lists, which
 * are handed out as counted results sharing the same records. Song queries run through
 * SongRequest, Query and SongOf; tree rows are filled level by level as a page expands them. The
 * song list and the shuffle order run in parallel: entry i of the order is the play position of
 * song i. Call GetCurAlbumArtList after the list or its order changes, since GetAlbumArtIndex and
 * CheckGroupMusics read the runs it left behind.
 */
#include "services/music/queries/music_database.h"

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <stdexcept>

#include "platform/device/device_path.h"
#include "services/music/queries/music_ids.h"
#include "services/music/queries/music_query_result.h"
#include "services/music/queries/music_random.h"

namespace Lumvik::database {

namespace {

using Services::Tunedeck::Library::FieldValue;
using Services::Tunedeck::Library::kStoreOk;
using Services::Tunedeck::Library::Record;
using Services::Tunedeck::Library::StoreInsert;
using Services::Tunedeck::Library::StoreQuery;
using Services::Tunedeck::Library::TID_NOWPLAYING;

// The song fields of Select and GetList, and their places in a record.
constexpr std::uint32_t kSongFields = FID_SONG_FILEPATH | FID_SONG_ALBUM | FID_SONG_TITLE | FID_SONG_ARTIST |
                                      FID_SONG_GENRE | FID_SONG_COMPOSER | FID_SONG_STATUS | FID_SONG_TRACK_INDEX |
                                      FID_SONG_ALBUM_ART;
// The places stand in the rising order of the requested field bits. FID_SONG_TYPE (128) is not
// requested, so status (256) comes right after composer (64). A change to kSongFields needs the
// matching change here.
enum SongPlace : std::size_t {
  kSongPath,
  kSongAlbum,
  kSongTitle,
  kSongArtist,
  kSongGenre,
  kSongComposer,
  kSongStatus,
  kSongTrack,
  kSongArt
};

// The now-playing fields read (all but INDEX) and written (all).
constexpr std::uint32_t kNowPlayingReadFields = FID_NOWPLAYING_FILEPATH | FID_NOWPLAYING_SHUFFLE_INDEX |
                                                FID_NOWPLAYING_TITLE | FID_NOWPLAYING_ALBUM | FID_NOWPLAYING_ARTIST |
                                                FID_NOWPLAYING_ALBUM_ART;
constexpr std::uint32_t kNowPlayingFields = kNowPlayingReadFields | FID_NOWPLAYING_INDEX;
// Rising bit order again, with the path first because INDEX is not read. Two places are named by
// their bit, as their contents do not match the names of their ids.
enum NowPlayingReadPlace : std::size_t { kReadPath, kReadShuffle, kReadField16, kReadField32, kReadArtist, kReadArt };

constexpr std::uint32_t kPlaylistFields =
    FID_PLAYLIST_NAME | FID_PLAYLIST_TYPE | FID_PLAYLIST_UID | FID_PLAYLIST_PL_FILEPATH;

std::u16string ToText(const BString& text) { return std::u16string(text.view()); }

// Numbers stay numbers and text is copied as text, so the parameter keeps the kind the caller's
// condition had.
FieldValue ParameterOf(const MusicWhereConditions::Condition& condition) {
  if (const auto* number = std::get_if<std::int32_t>(&condition)) return *number;
  return ToText(std::get<BString>(condition));
}

[[noreturn]] void ThrowParameterError() { throw std::runtime_error("parameter error."); }

// The query of a song view with its parameters from the conditions; false
// for a wrong number of conditions.
bool SongRequest(std::int32_t view, const MusicWhereConditions& conditions, StoreQuery& query) {
  query.viewId = static_cast<std::uint32_t>(view);
  query.fields = kSongFields;
  switch (view) {
    case VID_SONG_OF_FILEPATH:
    case VID_SONGS_OF_ARTIST:
    case VID_SONGS_OF_ALBUM:
    case VID_SONGS_OF_GENRE:
    case VID_SONGS_OF_COMPOSER:
      if (conditions.Count() != 1) return false;
      query.parameters[0] = ParameterOf(conditions.At(0));
      return true;
    // This view brings its own fixed parameter, so the conditions are not looked at.
    case VID_SONGS_OF_TYPE: query.parameters[0] = std::int32_t{49}; return true;
    case VID_SONGS_OF_GENRE_ARTIST:
    case VID_SONGS_OF_GENRE_ALBUM:
    case VID_SONGS_OF_COMPOSER_ARTIST:
    case VID_SONGS_OF_COMPOSER_ALBUM:
      if (conditions.Count() != 2) return false;
      query.parameters[0] = ParameterOf(conditions.At(0));
      query.parameters[1] = ParameterOf(conditions.At(1));
      return true;
    case VID_SONGS_INFO_OF_PLAYLIST:
      if (conditions.Count() != 1) return false;
      // A text condition such as "ID12", the form GetAllPlaylists hands out, gives 12 after two
      // characters are skipped; a number condition is used as it is.
      query.parameters[0] = conditions.NumberAt(0, 2);  // "ID" and the number
      return true;
    default: return true;
  }
}

boost::intrusive_ptr<MusicInfo> SongOf(const Record& record) {
  boost::intrusive_ptr<MusicInfo> song(new MusicInfo);
  song->ArtPath = ToBString(record.Text(kSongArt));
  song->Artist = ToBString(record.Text(kSongArtist));
  song->Title = ToBString(record.Text(kSongTitle));
  song->Album = ToBString(record.Text(kSongAlbum));
  song->Genre = ToBString(record.Text(kSongGenre));
  song->Composer = ToBString(record.Text(kSongComposer));
  song->FilePath = ToBString(record.Text(kSongPath));
  song->State = record.Number(kSongStatus);
  return song;
}

// An unmapped path counts as absent, and the error_code overload makes a file system failure read
// as "not there" instead of throwing.
bool DeviceFileExists(const BString& path) {
  const auto file = device::MapPath(path.view());
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

// Adds the records themselves, not copies, so a result stays filled when the source vector is
// replaced. An empty vector gives an empty result, not null.
template <class T>
QueryResultPtr<T> ResultOf(const std::vector<boost::intrusive_ptr<T>>& records) {
  auto result = NewMusicResult<T>();
  result->Reserve(records.size());
  for (const auto& record : records) result->Add(record);
  return result;
}

}  // namespace

MusicDatabase::MusicDatabase() : MusicDatabase(Store::Instance()) {}

bool MusicDatabase::Query(StoreQuery& query) {
  // Mounting happens here on first use, and is tried again on a later query while the state is not
  // kStoreOk. What Init returns is not examined; the status of the query decides.
  if (store_.State() != kStoreOk) store_.Init();
  return store_.query(query) == kStoreOk;
}

// The output is touched after the query has succeeded, so a failure leaves the caller's vector as
// it was.
bool MusicDatabase::SongQuery(StoreQuery& query, std::vector<boost::intrusive_ptr<MusicInfo>>& songs) {
  if (!Query(query)) return false;
  songs.clear();
  songs.reserve(query.records.size());
  for (const Record& record : query.records) songs.push_back(SongOf(record));
  return true;
}

bool MusicDatabase::Select(std::int32_t view, const MusicWhereConditions& conditions) {
  StoreQuery query;
  if (!SongRequest(view, conditions, query)) ThrowParameterError();
  // The songs are gathered in a local vector and moved in at the end, which keeps the current list
  // whole when the query fails. The order is then reset, because it must have one entry per song.
  std::vector<boost::intrusive_ptr<MusicInfo>> songs;
  if (!SongQuery(query, songs)) return false;
  songs_ = std::move(songs);
  ResetShuffleOrder();
  return true;
}

// Leaves the current list and shuffle order alone. Unlike Select, it answers a wrong number of
// conditions with an empty result instead of throwing.
QueryResultPtr<MusicInfo> MusicDatabase::GetList(std::int32_t view, const MusicWhereConditions& conditions) {
  StoreQuery query;
  std::vector<boost::intrusive_ptr<MusicInfo>> songs;
  if (SongRequest(view, conditions, query)) SongQuery(query, songs);
  return ResultOf(songs);
}

bool MusicDatabase::SelectGroup(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions) {
  StoreQuery query;
  query.viewId = static_cast<std::uint32_t>(view);
  query.fields = static_cast<std::uint32_t>(fields);
  // The range test covers views 15 to 19 and relies on their being numbered without a gap. Other
  // views are queried without a parameter.
  if (view >= VID_ALBUMS_OF_ARTIST && view <= VID_ALBUMS_OF_GENRE) {
    if (conditions.Count() != 1) ThrowParameterError();
    query.parameters[0] = ParameterOf(conditions.At(0));
  }
  if (!Query(query)) return false;
  groups_.clear();
  groups_.reserve(query.records.size());
  // One text is taken per record, the first requested field, so further bits in fields would not
  // show up in the groups.
  for (const Record& record : query.records) groups_.push_back(ToBString(record.Text(0)));
  return true;
}

// Without a parent it reloads the top rows; with one it toggles that row. For a top row, condition
// 0 is the group kind, such as VID_GENRES; for a second-level row, condition 1 is the query
// parameter and view and fields come from the caller.
bool MusicDatabase::SelectTreeGroup(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions,
                                    MusicTreeInfo* parent) {
  // Even loading the top level needs at least one condition, though its value is not read there.
  if (conditions.Count() == 0) return false;
  if (!parent) {
    StoreQuery query;
    query.viewId = static_cast<std::uint32_t>(view);
    query.fields = static_cast<std::uint32_t>(fields);
    if (!Query(query)) return false;
    tree_.clear();
    for (const Record& record : query.records) {
      tree_.emplace_back(new MusicTreeInfo(FOLD_COLLAPSED, 0, TYPE_NONE, ToBString(record.Text(0)), nullptr));
    }
    return true;
  }
  // Rows of level 2 are the deepest and cannot be opened.
  if (parent->Level != 0 && parent->Level != 1) return false;
  if (parent->Fold == FOLD_EXPANDED) {
    parent->Collapse();
    return true;
  }
  // A FOLD_NONE row has nothing to open, which counts as success.
  if (parent->Fold != FOLD_COLLAPSED) return true;
  parent->Fold = FOLD_EXPANDED;
  // Earlier children go before new ones are appended, so reopening a row does not list them twice.
  parent->DropChildren();
  if (parent->Level == 0) return ExpandTopRow(conditions.NumberAt(0), *parent);
  return ExpandSecondRow(view, fields, conditions, *parent);
}

// The parent's title is the query parameter. An artist row gets "AllSongs" and then its albums; a
// genre row gets "AllSongs", "Albums" and then its artists.
bool MusicDatabase::ExpandTopRow(std::int32_t groupKind, MusicTreeInfo& parent) {
  parent.children.emplace_back(new MusicTreeInfo(FOLD_NONE, 1, TYPE_ALLSONGS, BString(u"AllSongs"), &parent));
  if (groupKind == VID_ARTISTS) {
    return AppendTreeRows(VID_ALBUMS_OF_ARTIST, FID_SONG_ALBUM, ToText(parent.Title), parent, TYPE_ALBUM);
  }
  // This is the one child row built as FOLD_COLLAPSED, so it can be opened in turn, through
  // ExpandSecondRow.
  parent.children.emplace_back(new MusicTreeInfo(FOLD_COLLAPSED, 1, TYPE_ALBUM, BString(u"Albums"), &parent));
  const std::int32_t childView = groupKind == VID_GENRES      ? VID_ARTISTS_OF_GENRE
                                 : groupKind == VID_COMPOSERS ? VID_ARTISTS_OF_COMPOSER
                                                              : VID_ALBUMS_OF_ARTIST;
  return AppendTreeRows(childView, FID_SONG_ARTIST, ToText(parent.Title), parent, TYPE_ARTIST);
}

bool MusicDatabase::ExpandSecondRow(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions,
                                    MusicTreeInfo& parent) {
  if (conditions.Count() != 2) return true;
  // The new rows take over the parent's type, so those below "Albums" are TYPE_ALBUM too.
  return AppendTreeRows(view, fields, ParameterOf(conditions.At(1)), parent, parent.Type);
}

bool MusicDatabase::AppendTreeRows(std::int32_t view, std::int32_t fields, const FieldValue& parameter,
                                   MusicTreeInfo& parent, MusicTreeType type) {
  StoreQuery query;
  query.viewId = static_cast<std::uint32_t>(view);
  query.fields = static_cast<std::uint32_t>(fields);
  query.parameters[0] = parameter;
  // A failed query adds no rows and still gives true; the parent stays expanded with the children
  // it already has.
  if (!Query(query)) return true;
  const std::int32_t level = parent.Level + 1;
  for (const Record& record : query.records) {
    parent.children.emplace_back(new MusicTreeInfo(FOLD_NONE, level, type, ToBString(record.Text(0)), &parent));
  }
  return true;
}

// Flattens the tree into the visible rows, each parent directly before its children. Children of a
// row that is not expanded are left out, and three levels are enough because no deeper row is ever
// built.
QueryResultPtr<MusicTreeInfo> MusicDatabase::GetCurTreeGroupList() const {
  auto result = NewMusicResult<MusicTreeInfo>();
  for (const MusicTreeInfo::Ptr& top : tree_) {
    result->Add(top);
    if (top->Fold != FOLD_EXPANDED) continue;
    for (const MusicTreeInfo::Ptr& child : top->children) {
      result->Add(child);
      if (child->Fold != FOLD_EXPANDED) continue;
      for (const MusicTreeInfo::Ptr& grandchild : child->children) result->Add(grandchild);
    }
  }
  return result;
}

bool MusicDatabase::SelectPlayingList() {
  StoreQuery query;
  query.viewId = VID_NOWPLAYING;
  query.fields = kNowPlayingReadFields;
  if (!Query(query)) return false;
  // Both vectors are emptied after the query has succeeded and then grow by one entry per record,
  // which keeps song i and order entry i together. Genre and composer are not among the
  // now-playing fields and stay unset.
  songs_.clear();
  shuffleOrder_.clear();
  songs_.reserve(query.records.size());
  shuffleOrder_.reserve(query.records.size());
  for (const Record& record : query.records) {
    boost::intrusive_ptr<MusicInfo> song(new MusicInfo);
    song->ArtPath = ToBString(record.Text(kReadArt));
    song->Artist = ToBString(record.Text(kReadArtist));
    // SetPlayingList writes the album to field 16 and the title to field 32, so the two sides must
    // change together.
    song->Title = ToBString(record.Text(kReadField32));  // stored crosswise
    song->Album = ToBString(record.Text(kReadField16));
    song->FilePath = ToBString(record.Text(kReadPath));
    songs_.push_back(std::move(song));
    shuffleOrder_.push_back(record.Number(kReadShuffle));
  }
  // Set here and nowhere else: after Select the list count can differ from this one.
  nowPlayingCount_ = static_cast<std::int32_t>(query.records.size());
  return true;
}

bool MusicDatabase::SetPlayingList() {
  // An empty list is refused before the table is cleared, so the stored list survives.
  if (songs_.empty()) return false;
  StoreInsert insert;
  insert.tableId = TID_NOWPLAYING;
  insert.fields = kNowPlayingFields;
  insert.records.reserve(songs_.size());
  for (std::size_t i = 0; i < songs_.size(); ++i) {
    const MusicInfo& song = *songs_[i];
    Record record;
    // The values follow the rising bits of kNowPlayingFields: index 2, path 4, shuffle index 8,
    // then 16, 32, 64 and 128. A reordering would put values into the wrong fields.
    record.fields = {
        static_cast<std::int32_t>(i), ToText(song.FilePath), GetIndexForShuffle(static_cast<std::int32_t>(i)),
        ToText(song.Album),  // field 16: crosswise
        ToText(song.Title),  // field 32
        ToText(song.Artist),          ToText(song.ArtPath)};
    insert.records.push_back(std::move(record));
  }
  // This path does not go through Query, so it has to mount the store itself.
  if (store_.State() != kStoreOk) store_.Init();
  // The new rows replace the old list, so the table is emptied first; if that fails, nothing is
  // inserted.
  if (store_.clearTable(TID_NOWPLAYING) != kStoreOk) return false;
  return store_.insert(insert) == kStoreOk;
}

bool MusicDatabase::ShuffleNowPlayingList(std::int32_t current) {
  const std::int32_t n = static_cast<std::int32_t>(shuffleOrder_.size());
  // With fewer than three entries the order stays as it is and nothing is written.
  if (n < 3) return true;
  for (std::int32_t swaps = 0; swaps < n / 2;) {
    const std::int32_t i = MusicRandom::Next() % n;
    const std::int32_t j = MusicRandom::Next() % n;
    // Drawing the same place twice is not counted, so exactly n / 2 real swaps are made: two for
    // five songs. Swapping keeps each play position in the order once.
    if (i == j) continue;
    std::swap(shuffleOrder_[static_cast<std::size_t>(i)], shuffleOrder_[static_cast<std::size_t>(j)]);
    ++swaps;
  }
  // Only an entry of the list can take the first place.
  const auto first = std::find(shuffleOrder_.begin(), shuffleOrder_.end(), 0);
  if (current >= 0 && current < n && first != shuffleOrder_.end()) {
    // Value 0 means "plays first". With order 2, 0, 1 and current 2, the 0 at place 1 changes
    // places with the 1 at place 2, giving 2, 1, 0. The two exchange positions, so none is lost or
    // doubled.
    std::iter_swap(shuffleOrder_.begin() + current, first);
  }
  return SetPlayingList();
}

void MusicDatabase::ResetShuffleOrder() {
  shuffleOrder_.resize(songs_.size());
  std::iota(shuffleOrder_.begin(), shuffleOrder_.end(), 0);
}

// Gives the play position of the song at index, or -1 outside the order.
std::int32_t MusicDatabase::GetIndexForShuffle(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= shuffleOrder_.size()) return -1;
  return shuffleOrder_[static_cast<std::size_t>(index)];
}

const MusicInfo* MusicDatabase::SongAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= songs_.size()) return nullptr;
  return songs_[static_cast<std::size_t>(index)].get();
}

QueryResultPtr<MusicInfo> MusicDatabase::GetCurMusicList() const { return ResultOf(songs_); }

QueryResultPtr<MusicInfo> MusicDatabase::GetCurGroupList() const {
  auto result = NewMusicResult<MusicInfo>();
  result->Reserve(groups_.size());
  for (const BString& group : groups_) {
    boost::intrusive_ptr<MusicInfo> info(new MusicInfo);
    // Group names travel in the Title of otherwise unfilled song records, so pages read both lists
    // through one type.
    info->Title = group;
    result->Add(std::move(info));
  }
  return result;
}

const MusicInfo* MusicDatabase::SongAtPlayPosition(std::int32_t position) const {
  if (!shuffle_) return SongAt(position);
  // Searches the other way round from GetIndexForShuffle: with order 2, 0, 1, position 0 is found
  // at place 1, so song 1 plays first.
  const auto entry = std::find(shuffleOrder_.begin(), shuffleOrder_.end(), position);
  if (entry == shuffleOrder_.end()) return nullptr;
  return SongAt(static_cast<std::int32_t>(entry - shuffleOrder_.begin()));
}

// Result item i belongs to run i. Art A, A, B, A in play order gives three songs and the runs 0-1,
// 2-2 and 3-3; equal art that is not adjacent starts a new run.
QueryResultPtr<MusicInfo> MusicDatabase::GetCurAlbumArtList() {
  auto result = NewMusicResult<MusicInfo>();
  if (songs_.empty()) return result;
  albumArtRuns_.clear();
  const std::int32_t n = static_cast<std::int32_t>(shuffleOrder_.size());
  BString art;
  std::int32_t start = 0;
  bool first = true;
  for (std::int32_t position = 0; position < n; ++position) {
    const MusicInfo* song = SongAtPlayPosition(position);
    if (!song) continue;
    if (first) {
      // The result takes a count on the listed record itself, so the const from the lookup has to
      // be dropped.
      result->Add(const_cast<MusicInfo*>(song));
      art = song->ArtPath;
      first = false;
    } else if (song->ArtPath.view() != art.view()) {
      result->Add(const_cast<MusicInfo*>(song));
      art = song->ArtPath;
      albumArtRuns_.emplace_back(start, position - 1);
      start = position;
    }
  }
  // Runs are closed when the art changes, so the last one is still open after the loop.
  albumArtRuns_.emplace_back(start, n - 1);
  return result;
}

std::int32_t MusicDatabase::GetAlbumArtIndex(std::int32_t index) const {
  // Runs are kept in play positions, so a song index is translated first. An index outside the
  // order becomes -1, which lies in no run.
  const std::int32_t position = shuffle_ ? GetIndexForShuffle(index) : index;
  for (std::size_t run = 0; run < albumArtRuns_.size(); ++run) {
    if (albumArtRuns_[run].first <= position && position <= albumArtRuns_[run].second) {
      return static_cast<std::int32_t>(run);
    }
  }
  return -1;
}

bool MusicDatabase::CheckGroupMusics(std::int32_t run) const {
  if (run < 0 || static_cast<std::size_t>(run) >= albumArtRuns_.size()) return false;
  const auto [first, last] = albumArtRuns_[static_cast<std::size_t>(run)];
  for (std::int32_t position = first; position <= last; ++position) {
    const MusicInfo* song = SongAt(shuffle_ ? GetIndexForShuffle(position) : position);
    // One existing file settles the whole run; a null song or an absent file just moves the search
    // on.
    if (song && DeviceFileExists(song->FilePath)) return true;
  }
  return false;
}

QueryResultPtr<PlaylistInfo> MusicDatabase::GetAllPlaylists() {
  auto result = NewMusicResult<PlaylistInfo>();
  StoreQuery query;
  query.viewId = VID_PLAYLISTS;
  query.fields = kPlaylistFields;
  if (!Query(query)) return result;
  result->Reserve(query.records.size());
  for (const Record& record : query.records) {
    boost::intrusive_ptr<PlaylistInfo> playlist(new PlaylistInfo);
    // Places 0 to 3 are name, type, number and path, the rising bits of kPlaylistFields.
    playlist->Name = ToBString(record.Text(0));
    playlist->IsWmp = record.Number(1) == 1;
    // Number 12 becomes "ID12"; SongRequest skips these two letters again when the playlist's
    // songs are asked for.
    playlist->UID = ToBString(formatting::Format(u"ID%d", record.Number(2)));
    playlist->PLPath = ToBString(record.Text(3));
    result->Add(std::move(playlist));
  }
  return result;
}

}  // namespace Lumvik::database
