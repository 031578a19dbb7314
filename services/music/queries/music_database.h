// MusicDatabase: the music pages' questions over the music library store
// (services/music/library): songs of a view, group lists, the expandable
// artist/album tree, the now-playing list with its shuffle order, album-art
// runs and the user playlists.
//
// It keeps the last answers as its current lists; every Select,
// SelectPlayingList and SelectGroup replaces what it fills, SelectTreeGroup
// edits the tree in place. A store failure gives false or an empty result and
// leaves the current lists as they were. Results share the records and stay
// valid after the lists change. A wrong number of conditions makes Select and
// SelectGroup throw std::runtime_error "parameter error.".
//
// The store is mounted on first use. UI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "services/database/query.h"
#include "services/music/library/database.h"
#include "services/music/queries/music_records.h"

namespace Lumvik::database {

class MusicDatabase {
 public:
  using Store = Services::Tunedeck::Library::Database;

  // Over the process's store.
  MusicDatabase();
  explicit MusicDatabase(Store& store) : store_(store) {}
  MusicDatabase(const MusicDatabase&) = delete;
  MusicDatabase& operator=(const MusicDatabase&) = delete;

  bool Select(std::int32_t view, const MusicWhereConditions& conditions);
  QueryResultPtr<MusicInfo> GetList(std::int32_t view, const MusicWhereConditions& conditions);
  bool SelectGroup(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions);
  // Fills the top level (no parent) or expands or collapses `parent`.
  bool SelectTreeGroup(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions,
                       MusicTreeInfo* parent);

  bool SelectPlayingList();
  // Writes the current list as the player's now-playing list, title and album crosswise.
  bool SetPlayingList();
  // Swaps random pairs of the shuffle order and gives `current` the first
  // place (when it is an entry of the list), then writes the list.
  bool ShuffleNowPlayingList(std::int32_t current);
  void ResetShuffleOrder();
  std::int32_t GetIndexForShuffle(std::int32_t index) const;

  std::int32_t GetListCount() const { return static_cast<std::int32_t>(songs_.size()); }
  std::int32_t GetNowPlayingCount() const { return nowPlayingCount_; }
  // The song at `index` of the current list, or null.
  const MusicInfo* SongAt(std::int32_t index) const;

  QueryResultPtr<MusicInfo> GetCurMusicList() const;
  QueryResultPtr<MusicInfo> GetCurGroupList() const;
  QueryResultPtr<MusicTreeInfo> GetCurTreeGroupList() const;
  // One song per run of equal album art in play order; the runs are kept.
  QueryResultPtr<MusicInfo> GetCurAlbumArtList();
  std::int32_t GetAlbumArtIndex(std::int32_t index) const;
  bool CheckGroupMusics(std::int32_t run) const;
  QueryResultPtr<PlaylistInfo> GetAllPlaylists();

  bool GetShuffle() const { return shuffle_; }
  void SetShuffleFlag(bool on) { shuffle_ = on; }

 private:
  using Run = std::pair<std::int32_t, std::int32_t>;

  bool Query(Services::Tunedeck::Library::StoreQuery& query);
  bool SongQuery(Services::Tunedeck::Library::StoreQuery& query, std::vector<boost::intrusive_ptr<MusicInfo>>& songs);
  bool ExpandTopRow(std::int32_t groupKind, MusicTreeInfo& parent);
  bool ExpandSecondRow(std::int32_t view, std::int32_t fields, const MusicWhereConditions& conditions,
                       MusicTreeInfo& parent);
  bool AppendTreeRows(std::int32_t view, std::int32_t fields, const Services::Tunedeck::Library::FieldValue& parameter,
                      MusicTreeInfo& parent, MusicTreeType type);
  // The song at play position `position`, or null.
  const MusicInfo* SongAtPlayPosition(std::int32_t position) const;

  Store& store_;
  std::vector<boost::intrusive_ptr<MusicInfo>> songs_;
  std::vector<BString> groups_;
  std::vector<Run> albumArtRuns_;
  std::vector<MusicTreeInfo::Ptr> tree_;
  std::vector<std::int32_t> shuffleOrder_;
  bool shuffle_ = false;
  std::int32_t nowPlayingCount_ = 0;
};

}  // namespace Lumvik::database
