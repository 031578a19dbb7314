/*
 * Implements the numbered queries as a fixed table of immutable View objects. Database looks a
 * view up with FindView, checks the requested mask against it and calls Execute, which opens
 * tables, appends to query.records and sorts where needed. Song views visit the table of every
 * storage in the context and skip one that does not open, so a storage without songs does not fail
 * the query. Each record's fields lie in field order, and the sorting code finds them from the
 * mask alone.
 */
#include "services/music/library/views.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

#include "platform/tunedeck/volume_layout.h"
#include "services/music/library/table_access.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace {

namespace song = tunedeck::volume::song;
namespace group = tunedeck::volume::group;
namespace playlist_song = tunedeck::volume::playlist_song;

constexpr edb::WORD kExactKey = 0x200;

// The position of `field` among the requested `fields` of a record, which
// are in field-index order.
std::size_t PositionIn(std::uint32_t fields, std::uint32_t field) {
  // The field is a single bit, so field - 1 covers the bits below it and the count of requested
  // ones among them is the position. With fields 0b10110 and field 0b00100, the mask 0b00011
  // leaves 0b00010, giving position 1. The field itself must be requested, or the position belongs
  // to another one.
  return static_cast<std::size_t>(std::popcount(fields & (field - 1)));
}

bool Requested(std::uint32_t fields, std::uint32_t field) { return (fields & field) != 0; }

void SortByText(std::vector<Record>& records, std::size_t position) {
  // A stable sort keeps equal texts in the order they were read, which is the order of the
  // storages. Texts compare by code unit, so upper case "Z" comes before lower case "a".
  std::stable_sort(records.begin(), records.end(),
                   [position](const Record& a, const Record& b) { return a.Text(position) < b.Text(position); });
}

// Songs with an album first, by album and track; then the others by title.
void SortByAlbumTrackTitle(std::vector<Record>& records, std::uint32_t fields) {
  // All three fields must be in the mask, which the caller tests, since each position is computed
  // without a check.
  const std::size_t album = PositionIn(fields, song::kAlbum.externalId);
  const std::size_t track = PositionIn(fields, song::kTrackIndex.externalId);
  const std::size_t title = PositionIn(fields, song::kTitle.externalId);
  std::stable_sort(records.begin(), records.end(), [=](const Record& a, const Record& b) {
    const bool aHasAlbum = !a.Text(album).empty();
    const bool bHasAlbum = !b.Text(album).empty();
    // Settles pairs where just one song has an album; below this line both have one or neither
    // has.
    if (aHasAlbum != bHasAlbum) return aHasAlbum;
    // Without albums the track number has no meaning, so only the title decides.
    if (!aHasAlbum) return a.Text(title) < b.Text(title);
    if (a.Text(album) != b.Text(album)) return a.Text(album) < b.Text(album);
    // Reached only for songs of the same album. Tracks compare as numbers, so 2 comes before 10.
    return a.Number(track) < b.Number(track);
  });
}

// A sort order over song fields with the given key flags and property flags.
edb::SORTORDERSPECEX SongOrder(const std::vector<std::uint32_t>& conditions, edb::WORD keyFlags, edb::DWORD flags) {
  edb::SORTORDERSPECEX order;
  order.wKeyFlags = keyFlags;
  for (const std::uint32_t condition : conditions) {
    // The flags go in first because the next line advances wNumProps; both arrays must be filled
    // at the same index.
    order.rgdwFlags[order.wNumProps] = flags;
    // Each condition must be the external id of a song field, as the lookup result is used without
    // a test for null.
    order.rgPropID[order.wNumProps++] = SongTable().Field(condition)->propId;
  }
  return order;
}

// The seek values of the condition fields from the query's parameters, in order.
std::vector<edb::CEPROPVAL> ConditionValues(const TableSpec& table, const std::vector<std::uint32_t>& conditions,
                                            const StoreQuery& query) {
  std::vector<edb::CEPROPVAL> values;
  // A query carries three parameters, so at most three conditions get a seek value. Parameter i
  // belongs to condition i, which makes the order of the condition list part of a view's contract
  // with its callers.
  for (std::size_t i = 0; i < conditions.size() && i < query.parameters.size(); ++i) {
    values.push_back(TableAccess::ConditionValue(*table.Field(conditions[i]), query.parameters[i]));
  }
  return values;
}

// Returns the songs of all storages in one list by title.
class View_AllSongs final : public View {
 public:
  View_AllSongs() : View(SongTable()) {}
  bool HasRequiredFields(std::uint32_t fields) const override { return Requested(fields, song::kTitle.externalId); }
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    for (const std::u16string& storage : context.storages) {
      // Opened without a sort order, since the merged list is sorted afterwards anyway.
      Table table(context.volume, storage, nullptr);
      if (table.IsOpen()) TableAccess(table, table_).ReadRecords(query.fields, query.records);
    }
    SortByText(query.records, PositionIn(query.fields, song::kTitle.externalId));
    return kStoreOk;
  }
};

// Returns a whole table in its first sort order: the now-playing list by index, playlists by name,
// playlist songs by playlist and then index. Nothing is sorted afterwards.
class View_Table final : public View {
 public:
  explicit View_Table(std::uint32_t tableId) : View(*TableSpecOf(tableId)) {}
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    Table table(context.volume, table_.Name(), table_.SortSpec(0));
    if (table.IsOpen()) TableAccess(table, table_).ReadRecords(query.fields, query.records);
    return kStoreOk;
  }
};

// Returns the songs of one playlist, whose uid is the first parameter. The sort order leads with
// that uid and continues with the song index, so the records arrive in playing order.
class View_TableWhereEqual final : public View {
 public:
  View_TableWhereEqual() : View(*TableSpecOf(TID_PLAYLISTSONGS)) {}
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    Table table(context.volume, table_.Name(), table_.SortSpec(0));
    const auto values = ConditionValues(table_, {playlist_song::kPlaylistUid.externalId}, query);
    if (table.IsOpen()) TableAccess(table, table_).ReadRecordsWhereValuesEqual(query.fields, values, query.records);
    return kStoreOk;
  }
};

// Returns the songs that match every condition, from all storages. The table is opened with a sort
// order made of exactly the condition fields, so the seek values line up with its keys; with
// artist and album as conditions, parameter 0 is the artist and parameter 1 the album.
class View_SongsWhereEqual final : public View {
 public:
  explicit View_SongsWhereEqual(std::vector<std::uint32_t> conditions, edb::WORD keyFlags = 0, edb::DWORD flags = 0)
      : View(SongTable()), conditions_(std::move(conditions)), order_(SongOrder(conditions_, keyFlags, flags)) {}
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    const auto values = ConditionValues(table_, conditions_, query);
    for (const std::u16string& storage : context.storages) {
      Table table(context.volume, storage, &order_);
      if (table.IsOpen()) TableAccess(table, table_).ReadRecordsWhereValuesEqual(query.fields, values, query.records);
    }
    const std::uint32_t fields = query.fields;
    // Each storage's records were appended in turn, so the merged list needs its own sort. Which
    // one depends on the mask: album, track and title together give album order, title without the
    // other two gives title order, and a mask without title leaves the records as read.
    if (Requested(fields, song::kAlbum.externalId) && Requested(fields, song::kTrackIndex.externalId) &&
        Requested(fields, song::kTitle.externalId)) {
      SortByAlbumTrackTitle(query.records, fields);
    } else if (Requested(fields, song::kTitle.externalId)) {
      SortByText(query.records, PositionIn(fields, song::kTitle.externalId));
    }
    return kStoreOk;
  }

 private:
  std::vector<std::uint32_t> conditions_;
  // Must stay declared after conditions_, because it is initialized from that member and members
  // initialize in declaration order.
  edb::SORTORDERSPECEX order_;
};

// Lists the distinct values of one text field among the songs that match the conditions, for
// instance the albums of an artist.
class View_ValuesWhereEqual final : public View {
 public:
  View_ValuesWhereEqual(std::vector<std::uint32_t> conditions, std::uint32_t valueField)
      : View(SongTable()),
        conditions_(std::move(conditions)),
        valueField_(valueField),
        order_(SongOrder(conditions_, 0, 0)) {}
  // Only demands that the value field is present; a mask with further fields passes here and is
  // refused when the values are gathered.
  bool HasRequiredFields(std::uint32_t fields) const override { return Requested(fields, valueField_); }
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    const auto values = ConditionValues(table_, conditions_, query);
    // Shared by all storages, so an album present on the device and on a card is listed once.
    std::vector<std::u16string> distinct;
    for (const std::u16string& storage : context.storages) {
      Table table(context.volume, storage, &order_);
      if (!table.IsOpen()) continue;
      if (!TableAccess(table, table_).GatherStringFieldValuesSetWhereValuesEqual(query.fields, values, distinct)) {
        return kStoreFailed;
      }
    }
    // The values come in the order of the condition keys and storage by storage, so they are
    // sorted here.
    std::sort(distinct.begin(), distinct.end());
    for (std::u16string& value : distinct) query.records.push_back(Record{{std::move(value)}});
    return kStoreOk;
  }

 private:
  std::vector<std::uint32_t> conditions_;
  std::uint32_t valueField_;
  edb::SORTORDERSPECEX order_;
};

// Lists the names of one kind of group from the group table, without scanning songs. The base
// class gets the song table all the same, because callers request a song field such as the artist,
// and the mask and record size are checked against that.
class View_GroupsOfType final : public View {
 public:
  View_GroupsOfType(std::int32_t groupType, std::uint32_t field)
      : View(SongTable()), groupType_(groupType), field_(field) {}
  // Demands equality, as the records hold nothing but the name; any additional bit is refused.
  bool HasRequiredFields(std::uint32_t fields) const override { return fields == field_; }
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    // Overwrites the caller's first parameter, so the group type is fixed by the view and not by
    // the request.
    query.parameters[0] = groupType_;
    const TableSpec& groups = GroupTable();
    Table table(context.volume, groups.Name(), groups.SortSpec(0));
    const auto values = ConditionValues(groups, {group::kType.externalId}, query);
    if (table.IsOpen()) {
      // Reads the group's name in place of the requested song field. As the record has a single
      // field, the name sits at position 0, where the caller expects the value.
      TableAccess(table, groups).ReadRecordsWhereValuesEqual(group::kName.externalId, values, query.records);
    }
    return kStoreOk;
  }

 private:
  std::int32_t groupType_;
  std::uint32_t field_;
};

// Joins a playlist's rows with the song tables by file path and gives full song records in
// playlist order.
class View_PlaylistSongsInfo final : public View {
 public:
  View_PlaylistSongsInfo() : View(SongTable()), order_(SongOrder({song::kFilePath.externalId}, kExactKey, 0)) {}
  bool HasRequiredFields(std::uint32_t fields) const override { return Requested(fields, song::kTitle.externalId); }
  StoreResult Execute(StoreQuery& query, const ViewContext& context) const override {
    const TableSpec& playlistSongs = *TableSpecOf(TID_PLAYLISTSONGS);
    std::vector<Record> rows;
    {
      // Lives only in this block, so the playlist table is released before the song tables are
      // opened.
      Table table(context.volume, playlistSongs.Name(), playlistSongs.SortSpec(0));
      const auto values = ConditionValues(playlistSongs, {playlist_song::kPlaylistUid.externalId}, query);
      if (table.IsOpen()) {
        TableAccess(table, playlistSongs)
            .ReadRecordsWhereValuesEqual(playlist_song::kFilePath.externalId | playlist_song::kTitle.externalId, values,
                                         rows);
      }
    }
    std::vector<std::unique_ptr<Table>> storages;
    for (const std::u16string& storage : context.storages) {
      // Opened once, before the rows are walked, so that each row costs a seek per storage and not
      // an opening.
      storages.push_back(std::make_unique<Table>(context.volume, storage, &order_));
    }
    for (const Record& row : rows) {
      const std::size_t before = query.records.size();
      // Position 0 of a row is the file path and position 1 the title, following the field order
      // of the playlist song table.
      const edb::CEPROPVAL path[] = {
          TableAccess::ConditionValue(*table_.Field(song::kFilePath.externalId), row.fields[0])};
      for (const auto& table : storages) {
        // Goes on after a match, so a path found on two storages adds two records for one row.
        if (table->IsOpen()) TableAccess(*table, table_).ReadRecordsWhereValuesEqual(query.fields, path, query.records);
      }
      // An unchanged count means that no storage has the song. The row then still gives a record,
      // so a playlist of three songs with one missing yields three entries and keeps its order.
      if (query.records.size() == before) query.records.push_back(RecordOfPlaylistRow(row, query.fields));
    }
    return kStoreOk;
  }

 private:
  // FILEPATH and TITLE from the playlist row, every other text empty and every number 0.
  Record RecordOfPlaylistRow(const Record& row, std::uint32_t fields) const {
    Record record;
    // Walks the fields in the same order as a table read, so the positions in a substitute record
    // match those of a real one.
    for (const FieldSpec* field : table_.FieldsOf(fields)) {
      if (field->externalId == song::kFilePath.externalId) {
        record.fields.emplace_back(row.Text(0));
      } else if (field->externalId == song::kTitle.externalId) {
        record.fields.emplace_back(row.Text(1));
      } else if (field->IsText()) {
        record.fields.emplace_back(std::u16string());
      } else {
        record.fields.emplace_back(0);
      }
    }
    return record;
  }

  // Orders songs by file path with the exact key flag, matching the single seek value built for
  // each row.
  edb::SORTORDERSPECEX order_;
};

}  // namespace

// The default accepts any mask; views that sort by a field or collect it override this.
bool View::HasRequiredFields(std::uint32_t) const { return true; }

// Sums the sizes from the layout and not the actual data: two fields of 4 bytes and one of 8 give
// 16, however long the texts are.
std::uint32_t View::RecordSize(std::uint32_t fields) const {
  std::uint32_t size = 0;
  for (const FieldSpec* field : table_.FieldsOf(fields)) size += field->size;
  return size;
}

const View* FindView(std::uint32_t viewId) {
  const std::uint32_t artist = song::kArtist.externalId;
  const std::uint32_t album = song::kAlbum.externalId;
  const std::uint32_t genre = song::kGenre.externalId;
  const std::uint32_t composer = song::kComposer.externalId;
  // The position decides the view id, so entries must not be moved or inserted in between. Id 1 is
  // the first entry, id 5 the songs by file path and id 28 the playlist songs with their details.
  // The table is built on the first call and shared from then on.
  static const std::array<std::unique_ptr<const View>, 28> kViews{
      std::make_unique<View_AllSongs>(),
      std::make_unique<View_Table>(TID_NOWPLAYING),
      std::make_unique<View_Table>(TID_PLAYLIST),
      std::make_unique<View_Table>(TID_PLAYLISTSONGS),
      std::make_unique<View_SongsWhereEqual>(std::vector{song::kFilePath.externalId}, kExactKey),
      std::make_unique<View_GroupsOfType>(group::kArtists, artist),
      std::make_unique<View_GroupsOfType>(group::kAlbums, album),
      std::make_unique<View_GroupsOfType>(group::kGenres, genre),
      std::make_unique<View_GroupsOfType>(group::kComposers, composer),
      std::make_unique<View_SongsWhereEqual>(std::vector{artist}),
      std::make_unique<View_SongsWhereEqual>(std::vector{album}),
      std::make_unique<View_SongsWhereEqual>(std::vector{genre}),
      std::make_unique<View_SongsWhereEqual>(std::vector{composer}),
      std::make_unique<View_SongsWhereEqual>(std::vector{song::kType.externalId}, 0, edb::CEDB_SORT_DESCENDING),
      std::make_unique<View_ValuesWhereEqual>(std::vector{artist}, album),
      std::make_unique<View_ValuesWhereEqual>(std::vector{genre}, artist),
      std::make_unique<View_ValuesWhereEqual>(std::vector{composer}, artist),
      std::make_unique<View_ValuesWhereEqual>(std::vector{composer}, album),
      std::make_unique<View_ValuesWhereEqual>(std::vector{genre}, album),
      std::make_unique<View_SongsWhereEqual>(std::vector{artist, album}),
      std::make_unique<View_SongsWhereEqual>(std::vector{genre, artist}),
      std::make_unique<View_SongsWhereEqual>(std::vector{genre, album}),
      std::make_unique<View_SongsWhereEqual>(std::vector{composer, artist}),
      std::make_unique<View_SongsWhereEqual>(std::vector{composer, album}),
      std::make_unique<View_ValuesWhereEqual>(std::vector{genre, artist}, album),
      std::make_unique<View_SongsWhereEqual>(std::vector{genre, artist, album}),
      std::make_unique<View_TableWhereEqual>(),
      std::make_unique<View_PlaylistSongsInfo>(),
  };
  // Ids start at 1, so 0, the default of a query, finds no view, and neither does 29.
  if (viewId < 1 || viewId > kViews.size()) return nullptr;
  return kViews[viewId - 1].get();
}

}  // namespace Lumvik::Services::Tunedeck::Library
