// The music pages' queries over a library our player built: parameters by
// view, the tree, the now-playing list and its shuffle, album-art runs and
// playlists.
#include "services/music/queries/music_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "services/music/queries/music_ids.h"
#include "services/music/queries/music_random.h"
#include "tests/services/music/queries/music_library_fixture.h"

namespace {

using namespace Lumvik::database;

// Runs the music page queries on the fixture's six songs: a1 and a2 by Ana, b3 to b5 by Bo, c6 by
// Cy. Most tests select a view and compare one text column of the result with the expected titles.
// Select replaces the current list, and the count, the shuffle order and the album-art runs are
// all taken from that list, so a test has to select before it asks for them. GetList answers on
// its own and leaves the current list alone. Groups and tree rows are kept in lists of their own.
std::string Utf8(const BString& text) { return text::Utf16ToUtf8(std::u16string(text.view())); }

// Takes the field as a member pointer, so one helper serves songs, playlists and tree rows.
template <class Record, class Field>
std::vector<std::string> Column(const QueryResultPtr<Record>& result, Field field) {
  std::vector<std::string> values;
  for (std::int32_t i = 0; i < result->GetCount(); ++i) values.push_back(Utf8(result->GetItem(i)->*field));
  return values;
}

// The order of the texts matters: a view with two parameters takes them by position, such as genre
// and then artist.
MusicWhereConditions Conditions(std::initializer_list<const char16_t*> texts) {
  MusicWhereConditions conditions;
  for (const char16_t* text : texts) conditions.AddCondition(BString(text));
  return conditions;
}

// Asks for the order number of each list index in turn, so the result has one entry per song.
std::vector<std::int32_t> ShuffleOrder(const MusicDatabase& database) {
  std::vector<std::int32_t> order;
  for (std::int32_t i = 0; i < database.GetListCount(); ++i) order.push_back(database.GetIndexForShuffle(i));
  return order;
}

// Takes a copy because it sorts. After sorting, entry i must be i, which catches duplicates and
// values out of range alike: {0, 2, 2} fails at index 1.
bool IsPermutation(std::vector<std::int32_t> order) {
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i] != static_cast<std::int32_t>(i)) return false;
  }
  return true;
}

// View 1: every song, by title.
constexpr std::int32_t kAllSongsByTitle = 1;

using MusicDatabaseTest = MusicLibraryFixture;

TEST_F(MusicDatabaseTest, SongViewsTakeTheirParametersFromTheConditions) {
  MusicDatabase& db = *database_;
  ASSERT_TRUE(db.Select(VID_SONGS_OF_ARTIST, Conditions({u"Bo"})));
  EXPECT_EQ(Column(db.GetCurMusicList(), &MusicInfo::Title), (std::vector<std::string>{"b3", "b4", "b5"}));
  // Refers to a row of the current list, so these checks come before anything else is selected.
  const MusicInfo& first = *db.GetCurMusicList()->GetItem(0);
  EXPECT_EQ(Utf8(first.FilePath), "\\My Documents\\My Music\\B\\3.wav");
  EXPECT_EQ(Utf8(first.ArtPath), "\\My Documents\\My Music\\B\\Folder.jpg");
  EXPECT_EQ(Utf8(first.Composer), "Kim");
  EXPECT_EQ(Utf8(first.Genre), "Jazz");
  EXPECT_EQ(Utf8(first.Album), "Sea");

  // A wrong number of conditions: Select raises, GetList answers nothing and
  // the current list stays.
  EXPECT_THROW(
      {
        try {
          db.Select(VID_SONGS_OF_ARTIST, MusicWhereConditions());
        } catch (const std::runtime_error& error) {
          // EXPECT_THROW looks only at the type, so the text is checked here and the exception is
          // thrown on for the outer check.
          EXPECT_STREQ(error.what(), "parameter error.");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(db.GetList(VID_SONGS_OF_ARTIST, MusicWhereConditions())->GetCount(), 0);
  EXPECT_EQ(db.GetList(VID_SONGS_OF_GENRE_ARTIST, Conditions({u"Jazz"}))->GetCount(), 0);
  EXPECT_EQ(db.GetListCount(), 3);

  // View 14 asks for type 49 whatever the conditions say.
  EXPECT_EQ(db.GetList(VID_SONGS_OF_TYPE, Conditions({u"12", u"x", u"y"}))->GetCount(), 6);
  // Both conditions must hold: c6 is the only song that is Rock and by Cy.
  EXPECT_EQ(Column(db.GetList(VID_SONGS_OF_GENRE_ARTIST, Conditions({u"Rock", u"Cy"})), &MusicInfo::Title),
            std::vector<std::string>{"c6"});
  EXPECT_EQ(db.GetListCount(), 3) << "GetList leaves the current list";
}

TEST_F(MusicDatabaseTest, PlaylistsAndTheirSongsByUid) {
  MusicDatabase& db = *database_;
  const auto playlists = db.GetAllPlaylists();
  ASSERT_EQ(playlists->GetCount(), 1);
  const PlaylistInfo& mix = *playlists->GetItem(0);
  EXPECT_EQ(Utf8(mix.Name), "Mix");
  EXPECT_EQ(Utf8(mix.PLPath), "\\My Documents\\Mix.m3u");
  ASSERT_EQ(Utf8(mix.UID).substr(0, 2), "ID");

  // The number stands from the third character on, whatever the first two are.
  for (const std::u16string prefix : {u"ID", u"xy"}) {
    const std::u16string uid = prefix + std::u16string(mix.UID.view().substr(2));
    ASSERT_TRUE(db.Select(VID_SONGS_INFO_OF_PLAYLIST, Conditions({uid.c_str()})));
    // The playlist file names only B\4.wav, which is the song b4.
    EXPECT_EQ(Column(db.GetCurMusicList(), &MusicInfo::Title), std::vector<std::string>{"b4"});
  }
  // An unknown number is not an error: Select succeeds and the current list becomes empty. Only a
  // wrong number of conditions raises.
  ASSERT_TRUE(db.Select(VID_SONGS_INFO_OF_PLAYLIST, Conditions({u"ID999"})));
  EXPECT_EQ(db.GetListCount(), 0);
}

TEST_F(MusicDatabaseTest, TreeRowsExpandAndCollapse) {
  MusicDatabase& db = *database_;
  MusicWhereConditions genres;
  // The tree expects the view's number as its first condition; the call below without it returns
  // false.
  genres.AddIntCondition(VID_GENRES);
  EXPECT_FALSE(db.SelectTreeGroup(VID_GENRES, FID_SONG_GENRE, MusicWhereConditions(), nullptr));
  ASSERT_TRUE(db.SelectTreeGroup(VID_GENRES, FID_SONG_GENRE, genres, nullptr));
  auto rows = db.GetCurTreeGroupList();
  ASSERT_EQ(Column(rows, &MusicTreeInfo::Title), (std::vector<std::string>{"Jazz", "Pop", "Rock"}));

  MusicTreeInfo* jazz = rows->GetItem(0);
  // Passing a row opens it: its children are inserted right after it, and the other top rows move
  // down.
  ASSERT_TRUE(db.SelectTreeGroup(VID_GENRES, FID_SONG_GENRE, genres, jazz));
  rows = db.GetCurTreeGroupList();
  EXPECT_EQ(Column(rows, &MusicTreeInfo::Title),
            (std::vector<std::string>{"Jazz", "AllSongs", "Albums", "Bo", "Pop", "Rock"}));
  EXPECT_EQ(rows->GetItem(1)->Type, TYPE_ALLSONGS);
  EXPECT_EQ(rows->GetItem(2)->Fold, FOLD_COLLAPSED);
  EXPECT_EQ(rows->GetItem(3)->Type, TYPE_ARTIST);
  // The child points to the very row that was passed in, so row objects live on from one result to
  // the next.
  EXPECT_EQ(rows->GetItem(3)->Parent, jazz);
  EXPECT_EQ(rows->GetItem(3)->Level, 1);

  // The second level needs the second condition's text.
  MusicTreeInfo* bo = rows->GetItem(3);
  // Marks the artist row as closed, so that the call below opens it.
  bo->Fold = FOLD_COLLAPSED;
  MusicWhereConditions both = genres;
  both.AddCondition(BString(u"Bo"));
  ASSERT_TRUE(db.SelectTreeGroup(VID_ALBUMS_OF_ARTIST, FID_SONG_ALBUM, both, bo));
  EXPECT_EQ(Column(db.GetCurTreeGroupList(), &MusicTreeInfo::Title),
            (std::vector<std::string>{"Jazz", "AllSongs", "Albums", "Bo", "Sea", "Pop", "Rock"}));

  // The second call on the same row closes it and takes the nested level along: Bo and Sea go too,
  // and seven rows become three.
  ASSERT_TRUE(db.SelectTreeGroup(VID_GENRES, FID_SONG_GENRE, genres, jazz));
  EXPECT_EQ(Column(db.GetCurTreeGroupList(), &MusicTreeInfo::Title), (std::vector<std::string>{"Jazz", "Pop", "Rock"}));
  EXPECT_EQ(Column(rows, &MusicTreeInfo::Title).size(), 6u) << "a result keeps its rows";

  // An artist row gives its albums from view 15, without an "Albums" row.
  MusicWhereConditions artists;
  artists.AddIntCondition(VID_ARTISTS);
  // With no row given, the tree starts afresh with the top rows of the new view.
  ASSERT_TRUE(db.SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, artists, nullptr));
  MusicTreeInfo* ana = db.GetCurTreeGroupList()->GetItem(0);
  ASSERT_TRUE(db.SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, artists, ana));
  rows = db.GetCurTreeGroupList();
  EXPECT_EQ(Column(rows, &MusicTreeInfo::Title), (std::vector<std::string>{"Ana", "AllSongs", "Sky", "Bo", "Cy"}));
  EXPECT_EQ(rows->GetItem(2)->Type, TYPE_ALBUM);
}

TEST_F(MusicDatabaseTest, SeededShuffleAndTheNowPlayingRoundTrip) {
  MusicDatabase& db = *database_;
  ASSERT_TRUE(db.Select(VID_SONGS_OF_ARTIST, Conditions({u"Ana"})));
  ASSERT_TRUE(db.ShuffleNowPlayingList(1));
  // Order number and list index stay equal for a list this short, even with a current index given.
  EXPECT_EQ(ShuffleOrder(db), (std::vector<std::int32_t>{0, 1})) << "two entries are not shuffled";

  ASSERT_TRUE(db.Select(VID_SONGS_OF_TYPE, MusicWhereConditions()));
  // A fixed seed makes the order repeatable, so the second shuffle below can be compared with this
  // one.
  MusicRandom::Seed(7);
  ASSERT_TRUE(db.ShuffleNowPlayingList(3));
  const std::vector<std::int32_t> order = ShuffleOrder(db);
  EXPECT_TRUE(IsPermutation(order));
  // The entry at the current index, 3, gets order number 0.
  EXPECT_EQ(order[3], 0);
  const std::vector<std::string> titles = Column(db.GetCurMusicList(), &MusicInfo::Title);
  const std::vector<std::string> albums = Column(db.GetCurMusicList(), &MusicInfo::Album);

  // The same seed gives the same order.
  db.ResetShuffleOrder();
  // The order was reset just before, so both shuffles start from the same order as well as the
  // same seed.
  MusicRandom::Seed(7);
  ASSERT_TRUE(db.ShuffleNowPlayingList(3));
  EXPECT_EQ(ShuffleOrder(db), order);

  // Written and read back (crosswise both ways): the same list.
  MusicDatabase reader(*store_);
  // A second object over the same store has no list in memory, so what it shows must have been
  // saved by the first one. The shuffle order is saved along with the songs.
  ASSERT_TRUE(reader.SelectPlayingList());
  EXPECT_EQ(reader.GetNowPlayingCount(), 6);
  EXPECT_EQ(Column(reader.GetCurMusicList(), &MusicInfo::Title), titles);
  EXPECT_EQ(Column(reader.GetCurMusicList(), &MusicInfo::Album), albums);
  EXPECT_EQ(ShuffleOrder(reader), order);

  db.ResetShuffleOrder();
  std::vector<std::int32_t> identity(6);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(ShuffleOrder(db), identity);
  // The six entries have the indexes 0 to 5; on either side of them the answer is -1.
  EXPECT_EQ(db.GetIndexForShuffle(6), -1);
  EXPECT_EQ(db.GetIndexForShuffle(-1), -1);
}

// A current index outside the list used to write outside the order.
TEST_F(MusicDatabaseTest, ShuffleWithACurrentIndexOutsideTheListKeepsAPermutation) {
  MusicDatabase& db = *database_;
  ASSERT_TRUE(db.Select(VID_SONGS_OF_TYPE, MusicWhereConditions()));
  // One before the list, the first index past its end, and one far outside.
  for (const std::int32_t current : {-1, 6, 1000}) {
    SCOPED_TRACE(current);
    ASSERT_TRUE(db.ShuffleNowPlayingList(current));
    EXPECT_TRUE(IsPermutation(ShuffleOrder(db)));
  }
}

TEST_F(MusicDatabaseTest, AlbumArtRunsFollowThePlayOrder) {
  MusicDatabase& db = *database_;
  // Before any selection there are no runs, and the result is an empty list rather than null.
  EXPECT_EQ(db.GetCurAlbumArtList()->GetCount(), 0);
  ASSERT_TRUE(db.Select(kAllSongsByTitle, MusicWhereConditions()));
  ASSERT_EQ(Column(db.GetCurMusicList(), &MusicInfo::Title),
            (std::vector<std::string>{"a1", "a2", "b3", "b4", "b5", "c6"}));
  const auto runs = db.GetCurAlbumArtList();
  // A run is a stretch of neighbouring songs with the same cover. c6 has the same cover as a1 but
  // stands after the B songs, so it starts a third run, and each run is shown by its first song.
  EXPECT_EQ(Column(runs, &MusicInfo::Title), (std::vector<std::string>{"a1", "b3", "c6"}));
  // The run number for each list index: a1 and a2 are in run 0, b3 to b5 in run 1, c6 in run 2.
  const std::vector<std::int32_t> expected{0, 0, 1, 1, 1, 2};
  for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(db.GetAlbumArtIndex(i), expected[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(db.GetAlbumArtIndex(6), -1);
  // Takes the number of a run, not of a song, so 3 is already out of range.
  EXPECT_TRUE(db.CheckGroupMusics(1));
  EXPECT_FALSE(db.CheckGroupMusics(3));
  EXPECT_FALSE(db.CheckGroupMusics(-1));

  std::filesystem::remove_all(root_ / "My Documents" / "My Music" / "B");
  EXPECT_FALSE(db.CheckGroupMusics(1)) << "no file of the run is left";
  // Run 2 holds c6, whose file lies in folder A and is still there.
  EXPECT_TRUE(db.CheckGroupMusics(2));
}

TEST_F(MusicDatabaseTest, GroupsNeedTheirConditionAndKeepTheLastListOnFailure) {
  MusicDatabase& db = *database_;
  ASSERT_TRUE(db.SelectGroup(VID_ALBUMS_OF_ARTIST, FID_SONG_ALBUM, Conditions({u"Bo"})));
  EXPECT_EQ(Column(db.GetCurGroupList(), &MusicInfo::Title), std::vector<std::string>{"Sea"});
  // The two failures differ: a missing condition raises, while an unknown view only returns false.
  // Neither touches the group list selected before.
  EXPECT_THROW(db.SelectGroup(VID_ALBUMS_OF_GENRE, FID_SONG_ALBUM, MusicWhereConditions()), std::runtime_error);
  EXPECT_FALSE(db.SelectGroup(99, FID_SONG_ALBUM, MusicWhereConditions())) << "no such view";
  EXPECT_EQ(Column(db.GetCurGroupList(), &MusicInfo::Title), std::vector<std::string>{"Sea"});
}

}  // namespace
