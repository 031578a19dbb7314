// Our music player: finding the music files, building its volume, and
// answering the shell's commands (sent through the shell's adapter Plyx)
// while it runs in this process.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/clock/clock.h"
#include "platform/edb/test_control.h"
#include "platform/registry/registry.h"
#include "platform/tunedeck/music_files.h"
#include "platform/tunedeck/protocol.h"
#include "platform/tunedeck/test_control.h"
#include "platform/tunedeck/volume_layout.h"
#include "services/music/player/plyx.h"
#include "tests/support/music_files_fixture.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

namespace protocol = tunedeck::protocol;
namespace volume = tunedeck::volume;
using Lumvik::Services::Tunedeck::MP_REPEAT_ONE;
using Lumvik::Services::Tunedeck::Plyx;
using music_test::Tags;
using music_test::WriteSongFile;

// Every registry value these tests check sits under the one information key, so a field name is
// enough to read it.
std::uint32_t Number(const char16_t* name) {
  // The start value is one that no test expects, so a read that leaves it untouched fails the
  // comparison instead of passing as 0.
  std::uint32_t value = 0xDEADBEEF;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, &value);
  return value;
}

std::u16string Text(const char16_t* name) {
  // The zeroed buffer makes a read that writes nothing come back as an empty string. The size
  // passed below counts characters, not bytes, and must match this array.
  char16_t text[512] = {};
  winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, text, 512);
  return text;
}

// Looks the column up by its property id, so the tests do not depend on the order in which a
// record stores its columns. The first match wins, and "(missing)" tells an absent column from one
// that holds an empty text.
std::u16string TextOf(const edb::testing::Record& record, const volume::Field& field) {
  for (const edb::CEPROPVAL& value : record.values) {
    if (value.propid == field.propId) return value.val.lpwstr;
  }
  return u"(missing)";
}

// The numeric twin of TextOf. Neither helper checks the type of the column, so the caller must
// choose the one that fits the field. An absent column gives -1, which no test here expects as a
// value.
std::int32_t NumberOf(const edb::testing::Record& record, const volume::Field& field) {
  for (const edb::CEPROPVAL& value : record.values) {
    if (value.propid == field.propId) return value.val.lVal;
  }
  return -1;
}

using MusicFilesTest = RegistryFixture;

TEST_F(MusicFilesTest, SongsAreDescribedByTheirTagsElseByTheirFileNames) {
  // The braces hold title, artist, album, genre, composer and track number, in that order.
  WriteSongFile(root_ / "My Documents" / "My Music" / "b.wav", {"Blue", "Ana", "Sky", "Pop", "Kim", 7});
  // Without tags the file name is split at " - ": "Zed - Red Sun" gives the artist Zed and the
  // title Red Sun.
  WriteSongFile(root_ / "My Documents" / "My Music" / "Zed - Red Sun.wav");
  // With no " - " in the name the whole stem becomes the title and the artist stays empty.
  WriteSongFile(root_ / "My Documents" / "My Music" / "plain.wav");
  // The fallback works field by field: the tagged title wins over "Tagged" from the name, while
  // the empty artist is still filled with Zed.
  WriteSongFile(root_ / "My Documents" / "My Music" / "Zed - Tagged.wav", {"Only Title", "", "", "", "", 0});
  WriteSongFile(root_ / "Storage Card" / "Songs" / "c.wav", {"Card Song", "Bo", "", "", "", 0});
  // The picture counts for every song of its own folder, also with an upper-case extension. The
  // card's folder has none, so c.wav is expected without art.
  std::ofstream(root_ / "My Documents" / "My Music" / "Folder.JPG") << "art";
  std::ofstream(root_ / "My Documents" / "My Music" / "notes.txt") << "not music";
  // A tagged song outside the searched folders; it must not appear, which together with notes.txt
  // leaves five results.
  WriteSongFile(root_ / "Windows" / "Rings" / "ring.wav", {"A Ring Tone", "", "", "", "", 0});

  const auto songs = tunedeck::FindSongFiles(root_);
  // The order goes by code unit, so "Z" (0x5A) comes before "b" (0x62). The check must be fatal,
  // because the loop below indexes the five expected rows with the size of the result.
  ASSERT_EQ(songs.size(), 5u);  // by device path, unit by unit
  struct Expected {
    std::u16string path, storage, title, artist, album, genre, composer, art;
    std::uint32_t track;
  };
  const Expected expected[] = {
      {u"\\My Documents\\My Music\\Zed - Red Sun.wav", u"device", u"Red Sun", u"Zed", u"", u"", u"",
       u"\\My Documents\\My Music\\Folder.JPG", 0},
      {u"\\My Documents\\My Music\\Zed - Tagged.wav", u"device", u"Only Title", u"Zed", u"", u"", u"",
       u"\\My Documents\\My Music\\Folder.JPG", 0},
      {u"\\My Documents\\My Music\\b.wav", u"device", u"Blue", u"Ana", u"Sky", u"Pop", u"Kim",
       u"\\My Documents\\My Music\\Folder.JPG", 7},
      {u"\\My Documents\\My Music\\plain.wav", u"device", u"plain", u"", u"", u"", u"",
       u"\\My Documents\\My Music\\Folder.JPG", 0},
      {u"\\Storage Card\\Songs\\c.wav", u"Storage Card", u"Card Song", u"Bo", u"", u"", u"", u"", 0},
  };
  for (std::size_t i = 0; i < songs.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = expected[i];
    EXPECT_EQ(songs[i].filePath, e.path);
    EXPECT_EQ(songs[i].storage, e.storage);
    EXPECT_EQ(songs[i].title, e.title);
    EXPECT_EQ(songs[i].artist, e.artist);
    EXPECT_EQ(songs[i].album, e.album);
    EXPECT_EQ(songs[i].genre, e.genre);
    EXPECT_EQ(songs[i].composer, e.composer);
    EXPECT_EQ(songs[i].albumArt, e.art);
    EXPECT_EQ(songs[i].trackIndex, e.track);
    EXPECT_EQ(songs[i].durationSeconds, tunedeck::kUnknownDurationSeconds) << "silent files give no length";
  }
  // Four of the five songs are on the device, which is not listed; the one card appears with a
  // closing semicolon.
  EXPECT_EQ(tunedeck::StorageCardList(songs), u"Storage Card;");
}

// Puts three songs and a playlist file on disk but leaves player_ empty, because the player reads
// the files while it starts. A test must therefore create the player itself before its first
// Command.
class PlayerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The titles run against the file names: 1.wav is Charlie and 2.wav is Alpha. A list in title
    // order (Alpha, Bravo, Charlie) thus differs from one in path order.
    WriteSongFile(root_ / "My Documents" / "My Music" / "1.wav", {"Charlie", "Ana", "Sky", "Pop", "", 1});
    WriteSongFile(root_ / "My Documents" / "My Music" / "2.wav", {"Alpha", "Ana", "Sky", "Pop", "", 2});
    WriteSongFile(root_ / "Storage Card" / "Bravo.wav", {"Bravo", "Bo", "Sea", "Jazz", "Kim", 1});
    // One entry is relative to the playlist's own folder, the other is a full device path to a
    // file that does not exist.
    std::ofstream(root_ / "My Documents" / "Mix.m3u") << "#EXTM3U\r\nMy Music\\2.wav\r\n\\gone\\lost.wav\r\n";
  }

  // Sends through `send` and waits until the player has handled it.
  template <class Send>
  void Command(Send send) {
    // The count must be taken before sending. The player may handle the command at once, and a
    // count taken afterwards would already include it, so the wait would ask for one command too
    // many.
    const std::size_t before = player_->Received().size();
    send();
    ASSERT_TRUE(player_->WaitForCommands(before + 1));
  }

  sysclock::ManualClock clock_;
  // The adapter gets a wait function that returns at once, so pauses it asks for through it cost
  // the tests no real time.
  Plyx plyx_{[](std::chrono::milliseconds) {}};
  // Declared last and so destroyed first: the player ends while the clock and the adapter still
  // exist.
  std::unique_ptr<tunedeck::testing::InProcessPlayer> player_;
};

TEST_F(PlayerTest, StartingPublishesTheStateAndBuildsTheVolume) {
  // No command follows, so everything checked below must be finished by the time the constructor
  // returns.
  player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  EXPECT_EQ(Number(protocol::kStatus), 2u);
  EXPECT_EQ(Number(protocol::kVolume), 50u);
  EXPECT_EQ(Number(protocol::kSetting), 0u);
  EXPECT_EQ(Number(protocol::kAvailable), 0u);
  EXPECT_EQ(Text(protocol::kStorageCards), u"Storage Card;");

  // Songs are kept in one table per storage, named like the storage: two on the device and one on
  // the card.
  EXPECT_EQ(edb::testing::TestControl::Records(volume::kVolumePath, u"device").size(), 2u);
  const auto card = edb::testing::TestControl::Records(volume::kVolumePath, u"Storage Card");
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(TextOf(card[0], volume::song::kFilePath), u"\\Storage Card\\Bravo.wav");
  EXPECT_EQ(TextOf(card[0], volume::song::kComposer), u"Kim");
  EXPECT_EQ(NumberOf(card[0], volume::song::kType), 49);

  std::vector<std::pair<std::int32_t, std::u16string>> groups;
  // One table holds all groupings, told apart by type: 0 for albums, 1 for artists, 2 for genres
  // and 3 for composers.
  for (const auto& record : edb::testing::TestControl::Records(volume::kVolumePath, volume::kGroups)) {
    groups.emplace_back(NumberOf(record, volume::group::kType), TextOf(record, volume::group::kName));
  }
  // Three songs give seven rows. Charlie and Alpha share Sky, Ana and Pop, which are stored once,
  // and their empty composer adds no row. The comparison also fixes the order, by type and then by
  // name.
  EXPECT_EQ(groups, (std::vector<std::pair<std::int32_t, std::u16string>>{
                        {0, u"Sea"}, {0, u"Sky"}, {1, u"Ana"}, {1, u"Bo"}, {2, u"Jazz"}, {2, u"Pop"}, {3, u"Kim"}}));

  const auto playlists = edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylists);
  ASSERT_EQ(playlists.size(), 1u) << "playlist files become playlists of a new volume";
  EXPECT_EQ(TextOf(playlists[0], volume::playlist::kName), u"Mix");
  EXPECT_EQ(TextOf(playlists[0], volume::playlist::kFile), u"\\My Documents\\Mix.m3u");
  std::vector<std::u16string> entries;
  for (const auto& record : edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylistSongs)) {
    entries.push_back(TextOf(record, volume::playlist_song::kFilePath) + u"=" +
                      TextOf(record, volume::playlist_song::kTitle));
  }
  // The relative entry became a full device path and took its title from the song's tags. The
  // entry whose file is gone is kept, with its file name as the title.
  EXPECT_EQ(entries,
            (std::vector<std::u16string>{u"\\My Documents\\My Music\\2.wav=Alpha", u"\\gone\\lost.wav=lost.wav"}));

  // Destroying the player is what closes it; its last status stays in the registry and can still
  // be read.
  player_.reset();
  EXPECT_EQ(Number(protocol::kStatus), 7u) << "a closed player says so";
}

TEST_F(PlayerTest, PlayAllFillsTheNowPlayingListCrosswiseAndThePositionFollowsTheClock) {
  player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  EXPECT_TRUE(plyx_.Hook());
  Command([&] { EXPECT_TRUE(plyx_.StartPlay()); });
  // With nothing playing yet, StartPlay turns into the command to play everything.
  EXPECT_EQ(player_->Received().back().code, protocol::Command::PlayAll);
  EXPECT_EQ(Number(protocol::kStatus), 4u);
  // The list runs by title across both storages, so Alpha from the device comes first and Bravo
  // from the card second.
  EXPECT_EQ(Text(protocol::kTitle), u"Alpha");
  EXPECT_EQ(Text(protocol::kAlbum), u"Sky");
  EXPECT_EQ(Number(protocol::kNowPlayingIndex), 0u);
  EXPECT_EQ(Number(protocol::kDuration), tunedeck::kUnknownDurationSeconds);
  // The first of three tracks has a next one but no previous one.
  EXPECT_EQ(Number(protocol::kAvailable), protocol::kAvailableNext);

  const auto rows = edb::testing::TestControl::Records(volume::kVolumePath, volume::kNowPlaying);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(TextOf(rows[1], volume::now_playing::kAlbum), u"Bravo") << "the title sits in the album field";
  // The other half of the exchange: the album sits in the title field. Code that reads this table
  // must swap the two.
  EXPECT_EQ(TextOf(rows[1], volume::now_playing::kTitle), u"Sea");
  EXPECT_EQ(NumberOf(rows[1], volume::now_playing::kIndex), 1);

  // Moving the clock alone is not enough here; the test asks for the new position to be published
  // through UpdatePosition.
  clock_.Advance(std::chrono::seconds(75));
  player_->UpdatePosition();
  EXPECT_EQ(Number(protocol::kPosition), 75u);
  // The adapter is first told that the player is playing, so that PlayPause comes out as a pause.
  Command([&] {
    plyx_.SetStatus(Lumvik::Services::Tunedeck::MP_STATUS_PLAYING);
    plyx_.PlayPause();
  });
  EXPECT_EQ(Number(protocol::kStatus), 5u);
  // These 30 seconds pass while paused and must not count, so the position stays at 75 and does
  // not become 105.
  clock_.Advance(std::chrono::seconds(30));
  player_->UpdatePosition();
  EXPECT_EQ(Number(protocol::kPosition), 75u) << "paused";
  // Playing has to go on, since a paused track would not reach its end when the clock moves.
  Command([&] { plyx_.StartPlay(); });
  Command([&] { plyx_.SetTimePos(170); });
  EXPECT_EQ(Number(protocol::kPosition), 170u);

  // 170 + 10 = 180 seconds, which must be at least kUnknownDurationSeconds for the track to end
  // here.
  clock_.Advance(std::chrono::seconds(10));
  player_->UpdatePosition();
  EXPECT_EQ(Text(protocol::kTitle), u"Bravo") << "the track ended and the next one plays";
  EXPECT_EQ(Number(protocol::kPosition), 0u);
  EXPECT_EQ(Number(protocol::kAvailable), protocol::kAvailableNext | protocol::kAvailablePrevious);
}

TEST_F(PlayerTest, CommandsMoveTracksAndChangeTheSettings) {
  player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  Command([&] { plyx_.StartPlay(); });
  Command([&] { plyx_.Forward(); });
  Command([&] { plyx_.Forward(); });
  EXPECT_EQ(Text(protocol::kTitle), u"Charlie");
  // Command also waits for this one, so the player must count a command as received even when it
  // changes nothing.
  Command([&] { plyx_.Forward(); });
  EXPECT_EQ(Text(protocol::kTitle), u"Charlie") << "no track after the last without repeat";
  // The clock has not moved, so the track is still at position 0, and from there Rewind goes to
  // the track before it.
  Command([&] { plyx_.Rewind(); });
  EXPECT_EQ(Text(protocol::kTitle), u"Bravo");
  // Track numbers start at 0, so 2 is the third title, Charlie.
  Command([&] { plyx_.SetCurTrackIndex(2); });
  EXPECT_EQ(Number(protocol::kNowPlayingIndex), 2u);

  Command([&] { plyx_.SetRepeat(MP_REPEAT_ONE); });
  Command([&] { plyx_.SetShuffle(true); });
  Command([&] { plyx_.ToggleSettingFlag(); });
  // Repeat, shuffle and the flag share one registry value as separate bits. Each command must
  // leave the bits of the others alone; the flag toggled last is the lowest bit.
  EXPECT_EQ(Number(protocol::kSetting), protocol::kSettingRepeatOne | protocol::kSettingShuffle | 1u);
  // The adapter has to pick the repeat mode out of the combined value, with the other two bits set
  // as well.
  EXPECT_EQ(plyx_.GetRepeat(), MP_REPEAT_ONE);
  Command([&] { plyx_.VolumeUp(); });
  // One step is 5, counted from the starting volume of 50.
  EXPECT_EQ(Number(protocol::kVolume), 55u);
  Command([&] { plyx_.Stop(); });
  EXPECT_EQ(Number(protocol::kStatus), 6u);
  EXPECT_EQ(Number(protocol::kPosition), 0u);
}

TEST_F(PlayerTest, ReloadingReadsTheNowPlayingListTheShellWrote) {
  player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  namespace n = volume::now_playing;
  for (std::int32_t i = 0; i < 2; ++i) {
    const std::u16string title = i == 0 ? u"First" : u"Second";
    std::vector<edb::CEPROPVAL> row(4);
    row[0].propid = n::kIndex.propId;
    row[0].val.lVal = i;
    row[1].propid = n::kFilePath.propId;
    // Both rows name the same file, which does not exist, so the titles checked below can only
    // come from the rows themselves.
    row[1].val.lpwstr = u"\\gone.wav";
    row[2].propid = n::kAlbum.propId;  // the shell's title
    row[2].val.lpwstr = title;
    row[3].propid = n::kTitle.propId;  // the shell's album
    row[3].val.lpwstr = u"Album";
    edb::testing::TestControl::Seed(volume::kVolumePath, volume::kNowPlaying, row);
  }
  // Nothing was playing before, so status 4 shows that this command also starts playback, at row 1
  // of the two.
  Command([&] { plyx_.ReloadListPlay(1); });
  EXPECT_EQ(Number(protocol::kStatus), 4u);
  EXPECT_EQ(Text(protocol::kTitle), u"Second");
  EXPECT_EQ(Text(protocol::kAlbum), u"Album");
  Command([&] { plyx_.ReloadList(7); });
  EXPECT_EQ(Text(protocol::kTitle), u"First") << "an index outside the list starts at its first row";
}

TEST_F(PlayerTest, PlaylistCommandsEditThePlaylistTables) {
  player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  const std::uint32_t before = Number(protocol::kPlaylistsChanged);
  // The clock moves first so that a change mark taken from the time cannot equal the old one.
  clock_.Advance(std::chrono::seconds(1));
  Command([&] { plyx_.AddPlaylist(); });
  EXPECT_NE(Number(protocol::kPlaylistsChanged), before);
  const auto playlists = edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylists);
  ASSERT_EQ(playlists.size(), 2u) << "the imported Mix and the new one";
  // The uid is read from the new row because the later commands name the playlist by it and not by
  // its position.
  const std::int32_t uid = NumberOf(playlists[1], volume::playlist::kUid);
  EXPECT_EQ(TextOf(playlists[1], volume::playlist::kName), u"Playlist 2");
  // This call names no playlist; the rows checked below show that the song lands in the one just
  // made.
  Command([&] { plyx_.AddtoPlaylist(BString(u"\\My Documents\\My Music\\2.wav")); });
  Command([&] { plyx_.StartPlay(); });
  // Copies the three songs of the now-playing list, which is why StartPlay has to come first.
  Command([&] { plyx_.CopytoPlaylist(uid); });
  std::vector<std::pair<std::int32_t, std::u16string>> songs;
  for (const auto& record : edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylistSongs)) {
    // The songs of all playlists share one table, so the two rows of Mix are skipped.
    if (NumberOf(record, volume::playlist_song::kPlaylistUid) != uid) continue;
    songs.emplace_back(NumberOf(record, volume::playlist_song::kSongIndex),
                       TextOf(record, volume::playlist_song::kTitle));
  }
  // The copied songs are appended behind the one already there, with their indexes going on from
  // 1. Alpha appears twice, since duplicates are kept.
  EXPECT_EQ(songs, (std::vector<std::pair<std::int32_t, std::u16string>>{
                       {0, u"Alpha"}, {1, u"Alpha"}, {2, u"Bravo"}, {3, u"Charlie"}}));

  Command([&] { plyx_.ShowDRMInfo(BString(u"\\My Documents\\My Music\\2.wav")); });
  EXPECT_EQ(Text(protocol::kMessage), u"\\My Documents\\My Music\\2.wav: no rights information");
  Command([&] { plyx_.DeletePlaylist(uid); });
  EXPECT_EQ(edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylists).size(), 1u);
  // Two rows of Mix and four of the new playlist made six; deleting the new one leaves two.
  EXPECT_EQ(edb::testing::TestControl::Records(volume::kVolumePath, volume::kPlaylistSongs).size(), 2u)
      << "only the deleted playlist's songs go";
}

}  // namespace
