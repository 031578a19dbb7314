// The music library store's views (1 to 28) over a library of 20,000 songs,
// each against the same records read from the volume file with one SQLite
// query that filters, orders and removes duplicates as the view does; and the
// same views from a cold store (one not yet mounted, mounted and asked once;
// view 1, every song by title, is the music page's first screen), and from a
// cold store after a write to the song table, against opening the file and
// running that one query.
//
// Before timing, each view's records are checked to equal its query's.

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"

#include "platform/device/device_path.h"
#include "platform/edb/edb.h"
#include "platform/edb/test_control.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/volume_layout.h"
#include "services/music/library/database.h"

namespace {

using namespace Lumvik::Services::Tunedeck::Library;
namespace volume = tunedeck::volume;
namespace song = tunedeck::volume::song;
namespace now_playing = tunedeck::volume::now_playing;
namespace playlist = tunedeck::volume::playlist;
namespace playlist_song = tunedeck::volume::playlist_song;
namespace group = tunedeck::volume::group;

// The library: 20,000 songs by 500 artists, 10 to an album of one artist, in
// 25 genres and by 200 composers; 3 types; 20 playlists of 50 songs; the
// now-playing list holds every song.
constexpr std::int32_t kSongs = 20000;
// Albums 0 to 1999. AlbumOf gives an album ten songs in a row, so song 10007 is on album 1000.
constexpr std::int32_t kAlbums = kSongs / 10;
constexpr std::int32_t kArtists = 500;
constexpr std::int32_t kGenres = 25;
constexpr std::int32_t kComposers = 200;
constexpr std::int32_t kPlaylists = 20;
constexpr std::int32_t kPlaylistSongs = 50;

std::u16string Text(const std::string& text) { return text::Utf8ToUtf16(text); }
std::int32_t AlbumOf(std::int32_t song) { return song / 10; }
// Albums go round the artists, so artist 7 has albums 7, 507, 1007 and 1507, which makes 40 songs.
// FillLibrary derives genre and composer from the artist in the same way: genre 7 covers 20
// artists (800 songs) and composer 7 covers artists 7, 207 and 407 (120 songs).
std::int32_t ArtistOf(std::int32_t song) { return AlbumOf(song) % kArtists; }
std::u16string ArtistName(std::int32_t artist) { return Text("Artist " + std::to_string(artist)); }
std::u16string AlbumName(std::int32_t album) { return Text("Album " + std::to_string(album)); }
std::u16string GenreName(std::int32_t genre) { return Text("Genre " + std::to_string(genre)); }
std::u16string ComposerName(std::int32_t composer) { return Text("Composer " + std::to_string(composer)); }
std::u16string SongPath(std::int32_t song) {
  return Text("\\My Music\\Artist " + std::to_string(ArtistOf(song)) + "\\Album " + std::to_string(AlbumOf(song)) +
              "\\Song " + std::to_string(song) + ".mp3");
}

// Creates database `name` of the mounted volume and writes `rows` into it.
void Fill(const edb::CEGUID& guid, const char16_t* name, const std::vector<std::vector<edb::CEPROPVAL>>& rows) {
  edb::CEDBASEINFOEX info;
  info.dwFlags = edb::CEDB_VALIDNAME;
  info.szDbaseName = name;
  edb::CeCreateDatabaseWithProps(guid, info);
  const edb::HANDLE table = edb::CeOpenDatabaseInSession(nullptr, guid, nullptr, name, nullptr, 0, nullptr);
  // Record id 0 adds a new record, so the rows enter the table in the order given. TouchSongTable
  // passes the id of a found record instead and thereby updates it.
  for (const auto& row : rows) edb::CeWriteRecordProps(table, 0, row);
  edb::CloseHandle(table);
}

// Just the index is taken from the field's propId; MakeI4 supplies the type. The field must
// therefore be an integer one, or the value lands under another propId than the one the queries
// join on. Words has the same rule for text fields.
edb::CEPROPVAL Number(const volume::Field& field, std::int32_t value) {
  return edb::MakeI4(edb::IndexFromPropId(field.propId), value);
}
edb::CEPROPVAL Words(const volume::Field& field, std::u16string value) {
  return edb::MakeText(edb::IndexFromPropId(field.propId), std::move(value));
}

// Writes the tables through the edb interface, before a store is initialised on the volume. The
// values follow from the song number: song 10007 is on album 1000 by artist 0, with genre 0,
// composer 0, type 2, track 8 and title number 5433. The now-playing list is not written here;
// BenchRoot inserts it through the store.
void FillLibrary(const edb::CEGUID& guid) {
  std::vector<std::vector<edb::CEPROPVAL>> songs;
  for (std::int32_t i = 0; i < kSongs; ++i) {
    const std::int32_t artist = ArtistOf(i);
    // 7919 shares no factor with 20,000, so the title numbers are a permutation of 0 to 19,999:
    // songs 1, 2 and 3 get 7919, 15838 and 3757. Titles are thus unique and not in record order,
    // which leaves view 1 a real sort to do.
    songs.push_back({Words(song::kFilePath, SongPath(i)), Words(song::kAlbum, AlbumName(AlbumOf(i))),
                     Words(song::kTitle, Text("Song title " + std::to_string((i * 7919) % kSongs))),
                     Words(song::kArtist, ArtistName(artist)), Words(song::kGenre, GenreName(artist % kGenres)),
                     Words(song::kComposer, ComposerName(artist % kComposers)), Number(song::kType, i % 3),
                     Number(song::kStatus, 0), Number(song::kTrackIndex, i % 10 + 1),
                     Words(song::kAlbumArt, Text("\\My Music\\Album " + std::to_string(AlbumOf(i)) + "\\folder.jpg"))});
  }
  Fill(guid, u"device", songs);
  std::vector<std::vector<edb::CEPROPVAL>> groups;
  const auto addGroups = [&](std::int32_t type, std::int32_t count, std::u16string (*name)(std::int32_t)) {
    // Counts down so that the records are not already stored by rising number; a view that
    // returned them in record order would fail the comparison with its query.
    for (std::int32_t i = count - 1; i >= 0; --i) {
      groups.push_back({Words(group::kKey, name(i)), Number(group::kType, type), Words(group::kName, name(i))});
    }
  };
  addGroups(group::kAlbums, kAlbums, AlbumName);
  addGroups(group::kArtists, kArtists, ArtistName);
  addGroups(group::kGenres, kGenres, GenreName);
  addGroups(group::kComposers, kComposers, ComposerName);
  Fill(guid, volume::kGroups, groups);
  std::vector<std::vector<edb::CEPROPVAL>> playlists;
  std::vector<std::vector<edb::CEPROPVAL>> entries;
  for (std::int32_t p = 0; p < kPlaylists; ++p) {
    playlists.push_back({Words(playlist::kName, Text("Playlist " + std::to_string(p))), Number(playlist::kType, 0),
                         Number(playlist::kUid, p), Words(playlist::kFile, Text("\\Playlist.m3u"))});
    // Entries are written from the last position to the first, so the playlist's order has to come
    // from kSongIndex and not from the order of the records.
    for (std::int32_t s = kPlaylistSongs - 1; s >= 0; --s) {
      // Spreads a playlist over the library: entry 49 of playlist 3 is (2931 + 19061) % 20000 =
      // song 1992. As 389 shares no factor with 20,000, the 50 songs of one playlist differ, and
      // the path is one that SongPath also gave to a song, so view 28 can resolve it.
      const std::int32_t track = (p * 977 + s * 389) % kSongs;
      entries.push_back({Number(playlist_song::kPlaylistUid, p), Number(playlist_song::kSongIndex, s),
                         Words(playlist_song::kFilePath, SongPath(track)), Words(playlist_song::kTitle, u"x")});
    }
  }
  Fill(guid, volume::kPlaylists, playlists);
  Fill(guid, volume::kPlaylistSongs, entries);
}

// Masks of externalId bits, sent to the store as the requested fields. FieldsOf applies the song
// mask to the baseline as well, so the store and the query return the same columns.
constexpr std::uint32_t kAllSongFields = 0x7FE;
constexpr std::uint32_t kAllNowPlayingFields = 0xFE;
constexpr std::uint32_t kAllPlaylistFields = 0x1E;

// A device root of its own (in memory where the machine has /dev/shm) with
// the player's volume holding the library.
struct BenchRoot {
  // The order matters: the device root is set before the volume is created, so that the volume
  // lies under the temporary directory, and the library is filled and unmounted before the store
  // is initialised. mkdtemp writes the final name into its argument, hence the two writable
  // arrays; it returns null where /dev/shm cannot be used, and then /tmp is tried.
  BenchRoot() {
    char pattern[] = "/dev/shm/lumvik-music-bench-XXXXXX";
    char fallback[] = "/tmp/lumvik-music-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : mkdtemp(fallback);
    device::SetRoot(root);
    edb::CEGUID guid;
    edb::CeMountDBVolEx(&guid, volume::kVolumePath, nullptr, edb::CREATE_NEW);
    FillLibrary(guid);
    edb::CeUnmountDBVol(guid);
    store.Init();
    // The mask has seven bits set and the records below carry seven values each, positions running
    // from 0 to 19,999 in insertion order.
    StoreInsert insert{TID_NOWPLAYING, kAllNowPlayingFields, {}};
    for (std::int32_t i = 0; i < kSongs; ++i) {
      const std::u16string number = Text(std::to_string(i));
      insert.records.push_back(Record{{i, SongPath(i), i, u"Album " + number, u"Song title " + number,
                                       u"Artist " + number, u"\\My Music\\folder.jpg"}});
    }
    store.insert(insert);
  }
  ~BenchRoot() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  Database store;
};

// Built on the first call and shared by the benchmarks until the process ends. They call it ahead
// of their timed loops, so filling the library is not measured.
BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

// --- The single queries ------------------------------------------------------

// The column of a field's value, by the field's alias f<index>.
std::string Column(const volume::Field& field) {
  // A text field with index 3 becomes "f3.sval" and a field of another type with that index
  // "f3.ival". OneQuery::Run later tells the two kinds apart by the part after the dot, so these
  // names must stay as they are.
  return "f" + std::to_string(edb::IndexFromPropId(field.propId)) +
         (edb::TypeFromPropId(field.propId) == edb::CEVT_LPWSTR ? ".sval" : ".ival");
}

// One query over database `name`: the `selected` fields of the records whose
// `where` fields equal the parameters ?1, ?2, ..., ordered by `order`.
struct Select {
  const char* name;
  std::vector<volume::Field> selected;
  std::vector<volume::Field> where;
  std::string order;
  bool distinct = false;

  // `known` lists the fields to join, which may be more than those selected: the filter and the
  // order can use columns that are not returned, as GroupsOf filters by kType but returns just
  // kName. A field in `selected`, `where` or `order` that is not in `known` has no alias, and the
  // statement does not prepare.
  std::string Sql(const std::vector<volume::Field>& known) const {
    std::string sql = distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < selected.size(); ++i) sql += (i ? ", " : "") + Column(selected[i]);
    sql += " FROM records o JOIN dbs d ON d.id = o.db_id";
    for (const volume::Field& field : known) {
      const std::string alias = "f" + std::to_string(edb::IndexFromPropId(field.propId));
      // A left join keeps a record that lacks this property and gives NULL for it; an inner join
      // would drop the record from the result.
      sql += " LEFT JOIN props " + alias + " ON " + alias + ".oid = o.oid AND " + alias +
             ".propid = " + std::to_string(field.propId);
    }
    sql += " WHERE d.name = '" + std::string(name) + "'";
    // Parameters count from ?1 in the order of `where`, and OneQuery binds parameters[0] to ?1.
    // The two lists of a case must therefore run in the same order: view 22 passes genre then
    // album, and filters by kGenre then kAlbum.
    for (std::size_t i = 0; i < where.size(); ++i) sql += " AND " + Column(where[i]) + " = ?" + std::to_string(i + 1);
    return sql + " ORDER BY " + order;
  }
};

// The result keeps the order of `fields`, whatever the mask. This decides the column order of the
// query, and the comparison in View_Store goes by position.
std::vector<volume::Field> FieldsOf(std::span<const volume::Field> fields, std::uint32_t mask) {
  std::vector<volume::Field> chosen;
  for (const volume::Field& field : fields)
    if (mask & field.externalId) chosen.push_back(field);
  return chosen;
}

// Songs as View_SongsWhereEqual sorts them when album, track and title are requested.
const std::string kByAlbumTrack =
    "coalesce(f2.sval, '') = '', CASE WHEN coalesce(f2.sval, '') = '' THEN f3.sval END,"
    " f2.sval, f9.ival, o.oid";

// The songs of a playlist resolved to song records, in the playlist's order.
std::string PlaylistSongsSql() {
  // Goes from the playlist's entries to songs by path: e is the entry, u its playlist, n its
  // position and ep its path; f1 is a path property with the same text and o the record that owns
  // it. The join on 'device' keeps o to the song table. These are inner joins, so an entry whose
  // path no song has gives no row, while a path listed twice gives two.
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < song::kFields.size(); ++i) sql += (i ? ", " : "") + Column(song::kFields[i]);
  sql +=
      " FROM records e JOIN dbs ed ON ed.id = e.db_id AND ed.name = 'user_playlist_title'"
      " JOIN props u ON u.oid = e.oid AND u.propid = " +
      std::to_string(playlist_song::kPlaylistUid.propId) +
      " AND u.ival = ?1"
      " JOIN props n ON n.oid = e.oid AND n.propid = " +
      std::to_string(playlist_song::kSongIndex.propId) +
      " JOIN props ep ON ep.oid = e.oid AND ep.propid = " + std::to_string(playlist_song::kFilePath.propId) +
      " JOIN props f1 ON f1.propid = " + std::to_string(song::kFilePath.propId) +
      " AND f1.sval = ep.sval"
      " JOIN records o ON o.oid = f1.oid JOIN dbs d ON d.id = o.db_id AND d.name = 'device'";
  for (const volume::Field& field : song::kFields) {
    // The path was joined above as f1, where it links entry and song. Joining it again would
    // define that alias twice.
    if (field.propId == song::kFilePath.propId) continue;
    const std::string alias = "f" + std::to_string(edb::IndexFromPropId(field.propId));
    sql += " LEFT JOIN props " + alias + " ON " + alias + ".oid = o.oid AND " + alias +
           ".propid = " + std::to_string(field.propId);
  }
  return sql + " ORDER BY n.ival, e.oid, o.oid";
}

// What one view needs on both sides: the field mask and parameters for the store, and the SQL for
// the baseline. Parameters a view does not use are 0, and OneQuery binds no more of them than the
// SQL has.
struct ViewCase {
  std::uint32_t fields;
  std::array<FieldValue, 3> parameters;
  std::string sql;
};

// Returns the song fields for a filter of zero or more fields. The default order puts songs
// without an album last and sorts those by title; the others go by album, then track, then record
// id. The coalesce treats a missing album and an empty one alike.
std::string SongsWhere(std::vector<volume::Field> where, std::string order = kByAlbumTrack) {
  return Select{"device", FieldsOf(song::kFields, kAllSongFields), std::move(where), std::move(order)}.Sql(
      {song::kFields.begin(), song::kFields.end()});
}
// Distinct values of one field among the matching songs, sorted by that value. For view 15 the 40
// songs of artist 7 come down to four album names.
std::string ValuesWhere(std::vector<volume::Field> where, const volume::Field& value) {
  return Select{"device", {value}, std::move(where), Column(value), true}.Sql(
      {song::kFields.begin(), song::kFields.end()});
}
// Views 6 to 9 share this SQL; the group type bound to ?1 is what tells them apart.
std::string GroupsOf() {
  return Select{"group_info", {group::kName}, {group::kType}, "f3.sval, o.oid"}.Sql(
      {group::kFields.begin(), group::kFields.end()});
}

// Every view with its request over the library and its one query.
const std::map<std::uint32_t, ViewCase>& Cases() {
  // One number serves for the four names because the combined filters must match something: album
  // 7 is by artist 7, whose genre and composer are also 7. View 20 thus finds 10 songs and view 21
  // finds 40. An album by another artist would leave view 20 empty, and View_Store rejects an
  // empty answer.
  const std::u16string artist = ArtistName(7), album = AlbumName(7), genre = GenreName(7), composer = ComposerName(7);
  static const std::map<std::uint32_t, ViewCase> cases{
      {1, {kAllSongFields, {0, 0, 0}, SongsWhere({}, "f3.sval, o.oid")}},
      {2,
       {kAllNowPlayingFields,
        {0, 0, 0},
        Select{"nowplaying", {now_playing::kFields.begin(), now_playing::kFields.end()}, {}, "f1.ival, o.oid"}.Sql(
            {now_playing::kFields.begin(), now_playing::kFields.end()})}},
      {3,
       {kAllPlaylistFields,
        {0, 0, 0},
        Select{"user_playlist", {playlist::kFields.begin(), playlist::kFields.end()}, {}, "f1.sval, o.oid"}.Sql(
            {playlist::kFields.begin(), playlist::kFields.end()})}},
      {4,
       {kAllPlaylistFields,
        {0, 0, 0},
        Select{"user_playlist_title",
               {playlist_song::kFields.begin(), playlist_song::kFields.end()},
               {},
               "f1.ival, f2.ival, o.oid"}
            .Sql({playlist_song::kFields.begin(), playlist_song::kFields.end()})}},
      {5, {kAllSongFields, {SongPath(10007), 0, 0}, SongsWhere({song::kFilePath})}},
      {6, {song::kArtist.externalId, {group::kArtists, 0, 0}, GroupsOf()}},
      {7, {song::kAlbum.externalId, {group::kAlbums, 0, 0}, GroupsOf()}},
      {8, {song::kGenre.externalId, {group::kGenres, 0, 0}, GroupsOf()}},
      {9, {song::kComposer.externalId, {group::kComposers, 0, 0}, GroupsOf()}},
      {10, {kAllSongFields, {artist, 0, 0}, SongsWhere({song::kArtist})}},
      {11, {kAllSongFields, {album, 0, 0}, SongsWhere({song::kAlbum})}},
      {12, {kAllSongFields, {genre, 0, 0}, SongsWhere({song::kGenre})}},
      {13, {kAllSongFields, {composer, 0, 0}, SongsWhere({song::kComposer})}},
      {14, {kAllSongFields, {1, 0, 0}, SongsWhere({song::kType})}},
      {15, {song::kAlbum.externalId, {artist, 0, 0}, ValuesWhere({song::kArtist}, song::kAlbum)}},
      {16, {song::kArtist.externalId, {genre, 0, 0}, ValuesWhere({song::kGenre}, song::kArtist)}},
      {17, {song::kArtist.externalId, {composer, 0, 0}, ValuesWhere({song::kComposer}, song::kArtist)}},
      {18, {song::kAlbum.externalId, {composer, 0, 0}, ValuesWhere({song::kComposer}, song::kAlbum)}},
      {19, {song::kAlbum.externalId, {genre, 0, 0}, ValuesWhere({song::kGenre}, song::kAlbum)}},
      {20, {kAllSongFields, {artist, album, 0}, SongsWhere({song::kArtist, song::kAlbum})}},
      {21, {kAllSongFields, {genre, artist, 0}, SongsWhere({song::kGenre, song::kArtist})}},
      {22, {kAllSongFields, {genre, album, 0}, SongsWhere({song::kGenre, song::kAlbum})}},
      {23, {kAllSongFields, {composer, artist, 0}, SongsWhere({song::kComposer, song::kArtist})}},
      {24, {kAllSongFields, {composer, album, 0}, SongsWhere({song::kComposer, song::kAlbum})}},
      {25, {song::kAlbum.externalId, {genre, artist, 0}, ValuesWhere({song::kGenre, song::kArtist}, song::kAlbum)}},
      {26, {kAllSongFields, {genre, artist, album}, SongsWhere({song::kGenre, song::kArtist, song::kAlbum})}},
      {27,
       {kAllPlaylistFields,
        {3, 0, 0},
        Select{"user_playlist_title",
               {playlist_song::kFields.begin(), playlist_song::kFields.end()},
               {playlist_song::kPlaylistUid},
               "f2.ival, o.oid"}
            .Sql({playlist_song::kFields.begin(), playlist_song::kFields.end()})}},
      {28, {kAllSongFields, {3, 0, 0}, PlaylistSongsSql()}},
  };
  return cases;
}

// A prepared query on a read-only connection of its own.
class OneQuery {
 public:
  // Opens the volume's file directly, past the edb layer, and binds the parameters once for later
  // runs. If the statement does not prepare, the error and the SQL are printed, select_ stays null
  // and Ready() returns false.
  OneQuery(const std::string& sql, const std::array<FieldValue, 3>& parameters) {
    sqlite3_open_v2(edb::testing::TestControl::VolumeFile(volume::kVolumePath).c_str(), &db_, SQLITE_OPEN_READONLY,
                    nullptr);
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &select_, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n%s\n", sqlite3_errmsg(db_), sql.c_str());
      return;
    }
    // SQLite counts parameters from 1 and the array from 0. The count comes from the statement, so
    // for view 1, whose SQL has no parameter, nothing is bound and its three zeros are ignored.
    for (int i = 0; i < sqlite3_bind_parameter_count(select_); ++i) {
      const FieldValue& parameter = parameters[static_cast<std::size_t>(i)];
      if (const auto* number = std::get_if<std::int32_t>(&parameter)) {
        sqlite3_bind_int(select_, i + 1, *number);
      } else {
        const auto& text = std::get<std::u16string>(parameter);
        // The length is in bytes, two to a UTF-16 unit: "Album 7" is 7 units and 14 bytes.
        // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on how
        // long the caller's array lives.
        sqlite3_bind_text16(select_, i + 1, text.data(), static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
      }
    }
  }
  // The statement goes first, since sqlite3_close refuses to close a connection that still has
  // one. Both calls accept null, so this also holds after a failed prepare.
  ~OneQuery() {
    sqlite3_finalize(select_);
    sqlite3_close(db_);
  }
  // A copy would finalize the same statement and close the same connection a second time.
  OneQuery(const OneQuery&) = delete;
  OneQuery& operator=(const OneQuery&) = delete;

  bool Ready() const { return select_ != nullptr; }

  // The rows as records: an integer column as a number, a text column (or a
  // missing value of one) as a text, as the store gives them.
  std::vector<Record> Run() {
    std::vector<Record> records;
    const int columns = sqlite3_column_count(select_);
    while (sqlite3_step(select_) == SQLITE_ROW) {
      Record& record = records.emplace_back();
      record.fields.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) {
        // The kind is read from the column name and not from the value, because a missing property
        // is NULL in both kinds. A missing number then becomes 0 and a missing text an empty
        // string, each in the right alternative of FieldValue.
        if (std::string_view(sqlite3_column_name(select_, c)) == "ival") {
          record.fields.emplace_back(sqlite3_column_int(select_, c));
        } else {
          // The text is fetched before its size, so that sqlite3_column_bytes16 measures the
          // UTF-16 form. SQLite owns the buffer and may reuse it at the next step, so the units
          // are copied into the record here.
          const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(select_, c));
          record.fields.emplace_back(
              units ? std::u16string(units, static_cast<std::size_t>(sqlite3_column_bytes16(select_, c) / 2))
                    : std::u16string());
        }
      }
    }
    // Makes the statement ready to run again and ends its read of the file. The bindings survive a
    // reset, so Run can be repeated without binding anew.
    sqlite3_reset(select_);
    return records;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

// Builds a fresh request. The store puts its answer into the request's own `records`, so the
// benchmarks make a new one for each pass.
StoreQuery QueryOf(std::uint32_t view) {
  StoreQuery query;
  query.viewId = view;
  query.fields = Cases().at(view).fields;
  query.parameters = Cases().at(view).parameters;
  return query;
}

// --- Benchmarks --------------------------------------------------------------

void View_Store(benchmark::State& state) {
  Database& store = Root().store;
  const auto view = static_cast<std::uint32_t>(state.range(0));
  {
    // This untimed block compares the two answers, and its scope closes the baseline connection
    // before timing starts. It also means the store has answered this view once already, so the
    // loop below measures repeated requests, in contrast to ColdStore.
    StoreQuery query = QueryOf(view);
    OneQuery baseline(Cases().at(view).sql, query.parameters);
    store.query(query);
    const std::vector<Record> expected = baseline.Ready() ? baseline.Run() : std::vector<Record>();
    // With both end iterators given, std::equal also compares the lengths, so an answer that is
    // merely the beginning of the other one counts as different. Order matters too. A baseline
    // that did not prepare yields an empty list and so fails the checks as well.
    const bool same = std::equal(query.records.begin(), query.records.end(), expected.begin(), expected.end(),
                                 [](const Record& a, const Record& b) { return a.fields == b.fields; });
    // Two empty answers would be equal, yet timing them would say nothing about the view.
    if (!same || query.records.empty()) {
      state.SkipWithError("the view and its query disagree");
      return;
    }
  }
  for (auto _ : state) {
    StoreQuery query = QueryOf(view);
    store.query(query);
    benchmark::DoNotOptimize(query.records.data());
  }
}

void View_OneQuery(benchmark::State& state) {
  // Called for its effect: the volume file must exist before OneQuery opens it, as a read-only
  // connection does not create one.
  Root();
  const auto view = static_cast<std::uint32_t>(state.range(0));
  // Opened and prepared outside the loop, so the timed part is just running the statement and
  // copying its rows. View_ColdOneQuery puts the opening and preparing inside.
  OneQuery baseline(Cases().at(view).sql, Cases().at(view).parameters);
  if (!baseline.Ready()) {
    state.SkipWithError("the query does not prepare");
    return;
  }
  for (auto _ : state) {
    std::vector<Record> records = baseline.Run();
    benchmark::DoNotOptimize(records.data());
  }
}

// A store not yet mounted is mounted and asked once: nothing of the volume
// is cached yet. View 1 (every song by title) is the music page's first
// screen. With `beforeEach`, that runs untimed before each time.
void ColdStore(benchmark::State& state, void (*beforeEach)()) {
  Root();
  const auto view = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    // The write is kept off the clock, so the timed part holds just its consequences for the next
    // store. View_ColdStore passes null and skips this.
    if (beforeEach) {
      state.PauseTiming();
      beforeEach();
      state.ResumeTiming();
    }
    // The store lives for one pass, so its construction, Init, the one request and its destruction
    // are all inside the timed part.
    Database store;
    store.Init();
    StoreQuery query = QueryOf(view);
    store.query(query);
    // Checks just that something came back; the full comparison with the SQL is made in
    // View_Store.
    if (query.records.empty()) state.SkipWithError("the view lost its records");
    benchmark::DoNotOptimize(query.records.data());
  }
}

void View_ColdStore(benchmark::State& state) { ColdStore(state, nullptr); }

// Writes the first song's status again (the same value): the song table has
// changed, so its sorted orders are no longer kept or stored.
void TouchSongTable() {
  edb::CEGUID guid;
  edb::CeMountDBVolEx(&guid, volume::kVolumePath, nullptr, edb::OPEN_EXISTING);
  const edb::HANDLE songs = edb::CeOpenDatabaseInSession(nullptr, guid, nullptr, u"device", nullptr, 0, nullptr);
  // FillLibrary gave this status to the songs, so the write changes no answer of a view and the
  // results stay comparable.
  const edb::CEPROPVAL status = Number(song::kStatus, 0);
  // The seek returns the id of the first record, and writing to that id with a single property
  // updates its status in place.
  edb::CeWriteRecordProps(songs, edb::CeSeekDatabaseEx(songs, edb::CEDB_SEEK_BEGINNING, 0), {&status, 1});
  // Handle and volume are released before the timed store mounts the same volume.
  edb::CloseHandle(songs);
  edb::CeUnmountDBVol(guid);
}

// As from a cold store, after a write to the song table: a view over songs
// sorts them again.
void View_ColdStoreAfterWrite(benchmark::State& state) { ColdStore(state, TouchSongTable); }

// The file opened and the one query prepared and run.
void View_ColdOneQuery(benchmark::State& state) {
  Root();
  const auto view = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    // A new connection in each pass has to read the schema again and starts with an empty SQLite
    // page cache. The operating system's file cache is not cleared, here or in ColdStore.
    OneQuery baseline(Cases().at(view).sql, Cases().at(view).parameters);
    std::vector<Record> records = baseline.Run();
    benchmark::DoNotOptimize(records.data());
  }
}

// The range must match the keys of Cases(), whose at() throws for a number it does not hold, and
// the loops in main. The argument becomes part of the benchmark's name, as in "View_Store/1".
BENCHMARK(View_Store)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);
BENCHMARK(View_OneQuery)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);
BENCHMARK(View_ColdStore)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);
BENCHMARK(View_ColdOneQuery)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);
// Registered last: benchmarks run in registration order by default, so the other four have
// finished before the song table is written to.
BENCHMARK(View_ColdStoreAfterWrite)->DenseRange(1, 28)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A ratio names two benchmarks, numerator first, and the names must be spelled exactly as
  // registered. The three loops give 84 ratios, three for each view.
  std::vector<bench::Ratio> ratios;
  for (int view = 1; view <= 28; ++view) {
    const std::string number = std::to_string(view);
    ratios.push_back({"View " + number + " over 20,000 songs: store / one SQLite query", "View_Store/" + number,
                      "View_OneQuery/" + number});
  }
  for (int view = 1; view <= 28; ++view) {
    const std::string number = std::to_string(view);
    ratios.push_back({"View " + number + " from a cold store: store / one SQLite query on a new connection",
                      "View_ColdStore/" + number, "View_ColdOneQuery/" + number});
  }
  // The baseline does the same work with or without the preceding write, so this set divides by
  // View_ColdOneQuery, as the set before it does.
  for (int view = 1; view <= 28; ++view) {
    const std::string number = std::to_string(view);
    ratios.push_back({"View " + number +
                          " from a cold store after a write to the song table: store / one SQLite query on a new "
                          "connection",
                      "View_ColdStoreAfterWrite/" + number, "View_ColdOneQuery/" + number});
  }
  return bench::RunWithRatios(argc, argv, std::move(ratios));
}
