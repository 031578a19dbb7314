// The music library store over a volume with two storages: every view, the
// refusals, the storage names, and writing the now-playing list.
#include "services/music/library/database.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/debug/debug_output.h"
#include "platform/edb/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/protocol.h"
#include "platform/tunedeck/volume_layout.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace Lumvik::Services::Tunedeck::Library;
namespace volume = tunedeck::volume;
namespace song = tunedeck::volume::song;
using edb::testing::TestControl;

// A storage card name full of SQL: it must reach the volume only as a value.
const std::u16string kCard = u"SD' OR '1'='1";

// The property id comes from the field and the text goes into the string member of the value. The
// caller must pick the overload that suits the field, as nothing here compares the two.
edb::CEPROPVAL Value(const volume::Field& field, std::u16string text) {
  edb::CEPROPVAL value;
  value.propid = field.propId;
  value.val.lpwstr = std::move(text);
  return value;
}

// Literals such as 0 choose this overload, since int matches exactly while a string would need a
// conversion.
edb::CEPROPVAL Value(const volume::Field& field, std::int32_t number) {
  edb::CEPROPVAL value;
  value.propid = field.propId;
  value.val.lVal = number;
  return value;
}

// The default type of 49 applies to every seeded song but Delta, which is given 50 so that view
// 14, asked for 49, has something to leave out.
struct SongRow {
  std::u16string storage, title, artist, album, genre, composer;
  std::int32_t track;
  std::u16string path;
  std::int32_t type = 49;
};

// Writes records through one mount of its own, creating the volume and its databases as needed.
class VolumeSeeder {
 public:
  VolumeSeeder() { edb::CeMountDBVolEx(&guid_, volume::kVolumePath, nullptr, edb::OPEN_ALWAYS); }
  // Ends the seeder's own mount. In SeedLibrary the seeder is a local, so this happens before a
  // test goes on to use its store.
  ~VolumeSeeder() { edb::CeUnmountDBVol(guid_); }
  // Returns void because the ASSERT macro below leaves the function with a plain return.
  void Seed(const std::u16string& database, const std::vector<edb::CEPROPVAL>& values) {
    edb::CEDBASEINFOEX info;
    info.dwFlags = edb::CEDB_VALIDNAME;
    info.szDbaseName = database;
    // Runs for every record and its result is ignored: from the second record on, the database
    // already exists.
    edb::CeCreateDatabaseWithProps(guid_, info);
    const edb::HANDLE table =
        edb::CeOpenDatabaseInSession(nullptr, guid_, nullptr, database.c_str(), nullptr, 0, nullptr);
    // A record id of 0 means the write failed.
    ASSERT_NE(edb::CeWriteRecordProps(table, 0, values), 0u);
    edb::CloseHandle(table);
  }

 private:
  edb::CEGUID guid_;
};

void SetStorageCards(const std::u16string& text) {
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey,
                            tunedeck::protocol::kStorageCards, text.c_str());
}

// Each record as its fields joined by '|', in UTF-8.
std::vector<std::string> Rows(const StoreQuery& query) {
  std::vector<std::string> rows;
  for (const Record& record : query.records) {
    std::string row;
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      if (i) row += '|';
      if (const auto* number = std::get_if<std::int32_t>(&record.fields[i])) {
        row += std::to_string(*number);
      } else {
        row += text::Utf16ToUtf8(std::get<std::u16string>(record.fields[i]));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

class LibraryStoreTest : public RegistryFixture {
 protected:
  // The registry fixture has to be ready first, because seeding also writes the storage card names
  // to the registry.
  void SetUp() override {
    RegistryFixture::SetUp();
    SeedLibrary();
  }

  // Songs on "device" and kCard, the group names, two playlists and their songs.
  void SeedLibrary() {
    VolumeSeeder seeder;
    // The titles are out of alphabetical order and spread over both storages, so a sorted answer
    // shows that the store merges and orders the rows itself. Echo and Delta have no album, and
    // Charlie, Delta and Foxtrot no composer.
    const SongRow songs[] = {
        {u"device", u"Alpha", u"Ana", u"Sky", u"Pop", u"Kim", 2, u"\\d\\alpha.wav"},
        {u"device", u"Charlie", u"Ana", u"Sky", u"Pop", u"", 1, u"\\d\\charlie.wav"},
        {u"device", u"Echo", u"Bo", u"", u"Jazz", u"Kim", 0, u"\\d\\echo.wav"},
        {u"device", u"Delta", u"Bo", u"", u"Jazz", u"", 0, u"\\d\\delta.wav", 50},
        {kCard, u"Bravo", u"Bo", u"Sea", u"Jazz", u"Kim", 1, u"\\SD\\bravo.wav"},
        {kCard, u"Foxtrot", u"Ana", u"Sky", u"Rock", u"", 3, u"\\SD\\fox.wav"},
    };
    for (const SongRow& s : songs) {
      seeder.Seed(s.storage,
                  {Value(song::kFilePath, s.path), Value(song::kAlbum, s.album), Value(song::kTitle, s.title),
                   Value(song::kArtist, s.artist), Value(song::kGenre, s.genre), Value(song::kComposer, s.composer),
                   Value(song::kType, s.type), Value(song::kStatus, 0), Value(song::kTrackIndex, s.track)});
    }
    // As views 6 to 9 show, type 0 is an album, 1 an artist, 2 a genre and 3 a composer. The names
    // are seeded unsorted, while the views must return them sorted.
    const std::pair<std::int32_t, std::u16string> groups[] = {{1, u"Bo"},   {1, u"Ana"},  {0, u"Sky"}, {0, u"Sea"},
                                                              {2, u"Rock"}, {2, u"Jazz"}, {2, u"Pop"}, {3, u"Kim"}};
    for (const auto& [type, name] : groups) {
      seeder.Seed(volume::kGroups, {Value(volume::group::kType, type), Value(volume::group::kName, name)});
    }
    namespace p = volume::playlist;
    seeder.Seed(volume::kPlaylists,
                {Value(p::kName, u"Wmp"), Value(p::kType, 1), Value(p::kUid, 2), Value(p::kFile, u"")});
    seeder.Seed(volume::kPlaylists,
                {Value(p::kName, u"Mix"), Value(p::kType, 0), Value(p::kUid, 1), Value(p::kFile, u"\\mix.m3u")});
    namespace ps = volume::playlist_song;
    // Playlist 1 is written in the order 1, 2, 0 to prove sorting by song index. No song row has
    // the path of "Lost Song", which tests how a view that looks up song details treats an entry
    // without a match.
    const std::tuple<std::int32_t, std::int32_t, std::u16string, std::u16string> entries[] = {
        {2, 0, u"\\d\\alpha.wav", u"Alpha"},
        {1, 1, u"\\gone\\lost.wav", u"Lost Song"},
        {1, 2, u"\\SD\\bravo.wav", u"Bravo"},
        {1, 0, u"\\d\\charlie.wav", u"Charlie"},
    };
    for (const auto& [uid, index, path, title] : entries) {
      seeder.Seed(volume::kPlaylistSongs, {Value(ps::kPlaylistUid, uid), Value(ps::kSongIndex, index),
                                           Value(ps::kFilePath, path), Value(ps::kTitle, title)});
    }
    // The semicolon is required: a name counts only when one follows it, so without it the card
    // would be dropped and its two songs would be missing from the views.
    SetStorageCards(kCard + u";");
  }

  // Runs one view and leaves the rows in query, which the caller may use again. Views with fewer
  // than three parameters get 0 in the spare places.
  StoreResult Query(Database& store, std::uint32_t view, std::uint32_t fields, std::array<FieldValue, 3> parameters,
                    StoreQuery& query) {
    query.viewId = view;
    query.fields = fields;
    query.parameters = std::move(parameters);
    return store.query(query);
  }
};

// One bit per song field, to be combined with |. The fields of a record come back in ascending bit
// order, whatever order the mask was written in. Other tables give the same bits their own
// meaning: view 3 uses 2, 4 and 8 for a playlist's name, type and uid.
constexpr std::uint32_t kPath = 2, kAlbum = 4, kTitle = 8, kArtist = 16, kGenre = 32, kComposer = 64, kTrack = 512;

// Integers and texts become fields; a value of another type is logged and
// read as missing.
TEST(LibraryRecordTest, ValuesOfOtherTypesAreLoggedAndReadAsMissing) {
  const FieldSpec number{1, edb::PropId(1, edb::CEVT_I4), 4};
  const FieldSpec text{2, edb::PropId(2, edb::CEVT_LPWSTR), 4};
  std::vector<edb::CEPROPVAL> values(3);
  values[0].propid = number.propId;
  values[0].val.lVal = 7;
  values[1].propid = text.propId;
  values[1].val.lpwstr = u"Ana";
  // The third value is a file time, although the specification at the same position in the call
  // below asks for an integer.
  values[2].propid = edb::PropId(3, edb::CEVT_FILETIME);
  debugout::DebugOutputCapture capture;
  // Values and specifications are paired by position, so number can be used twice, for the first
  // and the third value.
  const Record record = Table::ToRecord(values, {&number, &text, &number});
  EXPECT_EQ(record.Number(0), 7);
  EXPECT_EQ(record.Text(1), u"Ana");
  EXPECT_EQ(record.Number(2), 0);
  EXPECT_EQ(capture.Text(), "TDDB: Table::EDBPropertyValuesToRecordStruct(): Unprocessed value type : 64 !\n");
}

TEST_F(LibraryStoreTest, EveryViewAnswersOverBothStorages) {
  Database store;
  ASSERT_TRUE(store.Init());
  struct Case {
    std::uint32_t view, fields;
    std::array<FieldValue, 3> parameters;
    std::vector<std::string> rows;
  };
  const std::u16string none;
  // Some rows show more than a filter. View 20 sorts by track across storages: Charlie 1, Alpha 2
  // and, from the card, Foxtrot 3. View 15 names "Sky" once for Ana's three songs. View 10 puts
  // songs without an album last, whereas views 18 and 25 list the empty album first. View 28 keeps
  // "Lost Song" with an empty artist, and view 2 is empty because nothing is playing yet.
  const Case cases[] = {
      {1, kTitle | kArtist, {0, 0, 0}, {"Alpha|Ana", "Bravo|Bo", "Charlie|Ana", "Delta|Bo", "Echo|Bo", "Foxtrot|Ana"}},
      {2, 254, {0, 0, 0}, {}},
      {3, 2 | 4 | 8, {0, 0, 0}, {"Mix|0|1", "Wmp|1|2"}},
      {4,
       30,
       {0, 0, 0},
       {"1|0|\\d\\charlie.wav|Charlie", "1|1|\\gone\\lost.wav|Lost Song", "1|2|\\SD\\bravo.wav|Bravo",
        "2|0|\\d\\alpha.wav|Alpha"}},
      {5, kTitle, {u"\\SD\\bravo.wav", 0, 0}, {"Bravo"}},
      {6, kArtist, {0, 0, 0}, {"Ana", "Bo"}},
      {7, kAlbum, {0, 0, 0}, {"Sea", "Sky"}},
      {8, kGenre, {0, 0, 0}, {"Jazz", "Pop", "Rock"}},
      {9, kComposer, {0, 0, 0}, {"Kim"}},
      {10, kAlbum | kTitle | kTrack, {u"Bo", 0, 0}, {"Sea|Bravo|1", "|Delta|0", "|Echo|0"}},
      {11, kTitle, {u"Sky", 0, 0}, {"Alpha", "Charlie", "Foxtrot"}},
      {12, kTitle | kArtist, {u"Jazz", 0, 0}, {"Bravo|Bo", "Delta|Bo", "Echo|Bo"}},
      {13, kTitle, {u"Kim", 0, 0}, {"Alpha", "Bravo", "Echo"}},
      {14, kTitle, {49, 0, 0}, {"Alpha", "Bravo", "Charlie", "Echo", "Foxtrot"}},
      {15, kAlbum, {u"Ana", 0, 0}, {"Sky"}},
      {16, kArtist, {u"Jazz", 0, 0}, {"Bo"}},
      {17, kArtist, {u"Kim", 0, 0}, {"Ana", "Bo"}},
      {18, kAlbum, {u"Kim", 0, 0}, {"", "Sea", "Sky"}},
      {19, kAlbum, {u"Pop", 0, 0}, {"Sky"}},
      {20, kAlbum | kTitle | kTrack, {u"Ana", u"Sky", 0}, {"Sky|Charlie|1", "Sky|Alpha|2", "Sky|Foxtrot|3"}},
      {21, kTitle, {u"Jazz", u"Bo", 0}, {"Bravo", "Delta", "Echo"}},
      {22, kTitle, {u"Pop", u"Sky", 0}, {"Alpha", "Charlie"}},
      {23, kTitle, {u"Kim", u"Ana", 0}, {"Alpha"}},
      {24, kTitle, {u"Kim", u"Sea", 0}, {"Bravo"}},
      {25, kAlbum, {u"Jazz", u"Bo", 0}, {"", "Sea"}},
      {26, kTitle, {u"Rock", u"Ana", u"Sky"}, {"Foxtrot"}},
      {27, 4 | 16, {1, 0, 0}, {"0|Charlie", "1|Lost Song", "2|Bravo"}},
      {28,
       kPath | kTitle | kArtist,
       {1, 0, 0},
       {"\\d\\charlie.wav|Charlie|Ana", "\\gone\\lost.wav|Lost Song|", "\\SD\\bravo.wav|Bravo|Bo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    StoreQuery query;
    // Rows are compared only after success; the trace above adds the view number to a failure
    // message.
    ASSERT_EQ(Query(store, c.view, c.fields, c.parameters, query), kStoreOk);
    EXPECT_EQ(Rows(query), c.rows);
    // A record counts 4 bytes for each requested field, whatever the length of its texts. View 28
    // with three fields gives 12, and view 2 with the seven bits of 254 gives 28 although it has
    // no rows.
    EXPECT_EQ(query.recordSize, 4u * static_cast<std::uint32_t>(std::popcount(c.fields)));
  }
}

TEST_F(LibraryStoreTest, RefusalsComeWithTheirCodes) {
  Database store;
  StoreQuery query;
  EXPECT_EQ(store.State(), kStoreNotMounted);
  // Before Init even a valid view is refused as not mounted.
  EXPECT_EQ(Query(store, 1, kTitle, {0, 0, 0}, query), kStoreNotMounted);
  ASSERT_TRUE(store.Init());
  EXPECT_EQ(store.State(), kStoreOk);
  // Views 0 and 29 lie just outside the range 1 to 28. View 6 wants exactly the artist: leaving it
  // out and adding the title get the same code. For view 15 a missing album and an extra title get
  // different codes, and a bit the table does not have, such as 2048, is an unknown field.
  const std::tuple<std::uint32_t, std::uint32_t, StoreResult> cases[] = {
      {0, kTitle, kStoreNoSuchTableOrView},     {29, kTitle, kStoreNoSuchTableOrView},
      {6, kAlbum, kStoreRequiredFieldMissing},  {6, kArtist | kTitle, kStoreRequiredFieldMissing},
      {1, kArtist, kStoreRequiredFieldMissing}, {15, kArtist, kStoreRequiredFieldMissing},
      {28, kPath, kStoreRequiredFieldMissing},  {1, kTitle | 2048, kStoreUnknownField},
      {3, 2 | 32, kStoreUnknownField},          {15, kAlbum | kTitle, kStoreFailed},
  };
  for (const auto& [view, fields, result] : cases) {
    EXPECT_EQ(Query(store, view, fields, {u"Ana", 0, 0}, query), result) << view << " " << fields;
  }
  // Songs can be neither cleared nor inserted through the store, and the refusal is the same as
  // for a table that does not exist.
  EXPECT_EQ(store.clearTable(TID_SONG), kStoreNoSuchTableOrView);
  StoreInsert songs{TID_SONG, kTitle, {Record{{u"x"}}}};
  EXPECT_EQ(store.insert(songs), kStoreNoSuchTableOrView);
  // 256 is the bit just above the seven in 254 that the now-playing table accepts. An insert
  // answers kStoreFailed here, where a query reports kStoreUnknownField.
  StoreInsert unknownField{TID_NOWPLAYING, 256, {Record{{1}}}};
  EXPECT_EQ(store.insert(unknownField), kStoreFailed);
}

TEST_F(LibraryStoreTest, AMissingVolumeStaysUnmountedUntilItAppears) {
  // SetUp has already written the volume, so it is removed to start this test without one.
  std::filesystem::remove(TestControl::VolumeFile(volume::kVolumePath));
  Database store;
  EXPECT_FALSE(store.Init());
  EXPECT_EQ(store.clearTable(TID_NOWPLAYING), kStoreNotMounted);
  EXPECT_FALSE(std::filesystem::exists(TestControl::VolumeFile(volume::kVolumePath))) << "never created by the shell";
  SeedLibrary();
  // Init can be called again on the same store after a failure, and succeeds once the volume
  // exists.
  EXPECT_TRUE(store.Init());
  // Seeding does not create this table, so its place as the last database shows that Init added
  // it.
  EXPECT_EQ(TestControl::Databases(volume::kVolumePath).back(), volume::kNowPlaying) << "the shell makes its table";
}

TEST_F(LibraryStoreTest, TheNowPlayingListIsClearedWrittenAndReadInIndexOrder) {
  Database store;
  ASSERT_TRUE(store.Init());
  const std::u16string longTitle(3000, u'T');
  StoreInsert insert{TID_NOWPLAYING, 254, {}};
  // The records go in as 2, 0, 1, so the order read back cannot come from the order of writing.
  // Index 0 gets the path \d\a.wav and the number 2, index 1 gets b and 1, and index 2 gets c and
  // 0. Index 1 also carries the 3000-character title.
  for (const std::int32_t index : {2, 0, 1}) {
    insert.records.push_back(Record{{index, u"\\d\\" + std::u16string(1, u'a' + index) + u".wav", 2 - index, u"Album",
                                     index == 1 ? longTitle : u"Title", u"Artist", u"\\art.jpg"}});
  }
  ASSERT_EQ(store.insert(insert), kStoreOk);
  EXPECT_EQ(insert.written, 3u);
  ASSERT_EQ(store.insert(insert), kStoreOk);
  // Without this clear, anything the repeated insert above left behind would count towards the
  // three records expected below.
  ASSERT_EQ(store.clearTable(TID_NOWPLAYING), kStoreOk);
  // The count is carried in the request itself, so it is put back to 0 before the same records are
  // sent again.
  insert.written = 0;
  ASSERT_EQ(store.insert(insert), kStoreOk);

  StoreQuery query;
  ASSERT_EQ(Query(store, 2, 254, {0, 0, 0}, query), kStoreOk);
  ASSERT_EQ(query.records.size(), 3u);
  for (std::int32_t i = 0; i < 3; ++i) {
    // Field 0 is the index and field 2 was written as 2 minus the index, so this pair also proves
    // that the fields of a record stayed together.
    EXPECT_EQ(query.records[i].Number(0), i);
    EXPECT_EQ(query.records[i].Number(2), 2 - i);
  }
  EXPECT_EQ(query.records[1].Text(4), longTitle) << "texts have no length limit";
  EXPECT_EQ(query.records[0].Text(1), u"\\d\\a.wav");

  ASSERT_EQ(store.clearTable(TID_PLAYLISTSONGS), kStoreOk);
  // The query still holds three records from the previous view, so an empty result also shows that
  // old rows are replaced.
  ASSERT_EQ(Query(store, 4, 30, {0, 0, 0}, query), kStoreOk);
  EXPECT_TRUE(query.records.empty());
}

TEST_F(LibraryStoreTest, StorageNamesFollowTheirRegistryValue) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> names;
  };
  // Thirty characters is the longest name kept; the second name in that case has 31 and is
  // skipped, while the shorter one after it still counts.
  const std::u16string thirty(30, u'n');
  // "device" always comes first. In "a;b" the b has no semicolon after it and is dropped, and so
  // is the "--" that ends the fourth text. Of seven names only five are kept, empty names are
  // skipped, and a leading blank stays part of the name.
  const Case cases[] = {
      {u"a;b", {u"device", u"a"}},
      {thirty + u";" + thirty + u"x;c;", {u"device", thirty, u"c"}},
      {u"1;2;3;4;5;6;7;", {u"device", u"1", u"2", u"3", u"4", u"5"}},
      {u";;x'); DROP TABLE dbs;--", {u"device", u"x')", u" DROP TABLE dbs"}},
      {u"", {u"device"}},
  };
  for (const Case& c : cases) EXPECT_EQ(StorageNames::Parse(c.text), c.names) << text::Utf16ToUtf8(c.text);

  Database store;
  ASSERT_TRUE(store.Init());
  EXPECT_EQ(store.Storages().Snapshot(), (std::vector<std::u16string>{u"device", kCard}));
  SetStorageCards(u"Missing;" + kCard + u";x'); DROP TABLE dbs;--");
  // The change reaches the store through a registry notification, so the names are read only after
  // that has been delivered.
  ASSERT_TRUE(AwaitEarlierNotifications());
  EXPECT_EQ(store.Storages().Snapshot(),
            (std::vector<std::u16string>{u"device", u"Missing", kCard, u"x')", u" DROP TABLE dbs"}));
  StoreQuery query;
  ASSERT_EQ(Query(store, 1, kTitle, {0, 0, 0}, query), kStoreOk);
  // All six songs are still found, although "Missing" and the names made of SQL have no table
  // behind them.
  EXPECT_EQ(query.records.size(), 6u) << "a storage without a song table is skipped";
  // The card's two songs are still there after the query, so the DROP TABLE text in the names was
  // not run as a statement.
  EXPECT_EQ(TestControl::Records(volume::kVolumePath, kCard).size(), 2u) << "the volume is whole";
}

using StorageNamesTraceTest = RegistryFixture;

// Each way the storage-card names cannot be read leaves its own line and
// keeps the names; a refused watch leaves its error code.
TEST_F(StorageNamesTraceTest, EachFailedReadAndARefusedWatchLeaveTheirLine) {
  const std::string rebuild = "TDDB: SongTables::CallBack_ModifyStorageNames()\n";
  // The cases build on each other, so their order matters: at first there is no key, then writing
  // another value creates the key without the storage card value, and last that value exists but
  // is a number.
  struct Case {
    const char* state;
    std::function<void()> prepare;
    std::string line;
  } cases[] = {
      {"no key", [] {}, "Failed to open registry key !"},
      {"no value",
       [] {
         winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey,
                                  tunedeck::protocol::kStatus, 0);
       },
       "Failed to query registry value !"},
      {"not a text",
       [] {
         winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey,
                                  tunedeck::protocol::kStorageCards, 7);
       },
       "Failed to get registry value !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    c.prepare();
    StorageNames names;
    // Gives the list a card name first, so that a failed read which emptied it would be noticed.
    names.Rebuild(u"SD;");
    // Starts after Rebuild, so only the output of RebuildFromRegistry is compared.
    debugout::DebugOutputCapture capture;
    names.RebuildFromRegistry();
    EXPECT_EQ(capture.Text(), rebuild + "TDDB: SongTables::CallBack_ModifyStorageNames(): " + c.line + "\n");
    EXPECT_EQ(names.Snapshot(), (std::vector<std::u16string>{u"device", u"SD"}));
  }

  winreg::testing::WatchControl watches;
  // The storage card value is still the number 7 from the last case, so the store below fails at
  // the watch and then at the read.
  watches.FailEvery(true);
  debugout::DebugOutputCapture capture;
  { Database store; }
  // The order of the lines shows that the constructor tries the watch first and reads the names
  // even when the watch is refused. The error code is printed as an unsigned decimal, 2147942414
  // for 0x8007000E.
  EXPECT_EQ(capture.Text(), "TDDB: SongTables::registerRegistryNotify(): RegistryNotifyCallback Failed:" +
                                std::to_string(static_cast<std::uint32_t>(wintypes::E_OUTOFMEMORY)) + "\n" + rebuild +
                                "TDDB: SongTables::CallBack_ModifyStorageNames(): Failed to get registry value !\n");
}

// A card the player announces just before the store's watch is taken is not
// lost: the store reads the names only once it watches them.
TEST_F(StorageNamesTraceTest, ACardAnnouncedWhileTheStoreStartsIsKept) {
  SetStorageCards(u"Old;");
  winreg::testing::WatchControl watches;
  // The hook swaps "Old" for "New" right before the watch is taken. A store that read the names
  // first would keep "Old", as no notification follows for a change made before the watch.
  watches.BeforeNext([] { SetStorageCards(u"New;"); });
  Database store;
  ASSERT_TRUE(AwaitEarlierNotifications());
  EXPECT_EQ(store.Storages().Snapshot(), (std::vector<std::u16string>{u"device", u"New"}));
}

}  // namespace
