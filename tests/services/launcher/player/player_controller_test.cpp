// The launcher's player remote against the in-process player peer and the real registry.
#include "services/launcher/player/player_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/debug/debug_output.h"
#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/shell/test_control.h"
#include "platform/tunedeck/information.h"
#include "platform/tunedeck/test_control.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"  // a private runtime folder: no other test's player window is seen

namespace {

using Qor::Services::Launcher::DurationText;
using Qor::Services::Launcher::PlayerController;
using Qor::Services::Launcher::RemainingTimeText;
namespace protocol = tunedeck::protocol;
using protocol::Command;

class PlayerControllerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    // The registry comes up before the process state is reset, and TearDown goes the other way
    // round, so the reset runs while the test registry still stands.
    RegistryFixture::SetUp();
    process::testing::Reset();
  }
  void TearDown() override {
    process::testing::Reset();
    RegistryFixture::TearDown();
  }

  // Members are built in order of declaration and destroyed in reverse, so the dispatcher exists
  // before the controller and outlives it. Values that watch the registry need one: a
  // RegistryValue built without a dispatcher throws.
  MainDispatcher ui;
  int sleeps = 0;
  // The controller takes its wait as a function. This one checks the interval it is asked for,
  // counts the call and returns at once, so a launch that polls to its limit costs the test no
  // real time.
  PlayerController controller{[this](std::chrono::milliseconds interval) {
    EXPECT_EQ(interval, PlayerController::kLaunchPollInterval);
    ++sleeps;
  }};
};

TEST(PlayerTimes, DurationAndRemainingTexts) {
  // 245 seconds are 4 whole minutes (240) and 5 left over; the seconds are padded to two digits,
  // the minutes are not.
  EXPECT_EQ(DurationText(245), BString(u"4:05"));
  EXPECT_EQ(DurationText(0), BString(u"0:00"));
  // Minutes do not roll over into hours: 3600 / 60 stays 60.
  EXPECT_EQ(DurationText(3600), BString(u"60:00"));
  // The arguments are the duration and then the position: 245 - 65 = 180 seconds, which is 3:00
  // behind the minus sign. The sign stays even when nothing remains.
  EXPECT_EQ(RemainingTimeText(245, 65), BString(u"-3:00"));
  EXPECT_EQ(RemainingTimeText(245, 245), BString(u"-0:00"));
  EXPECT_EQ(RemainingTimeText(61, 0), BString(u"-1:01"));
  EXPECT_EQ(RemainingTimeText(245, 300), BString(u"-0:00"));  // past the end: never a wrapped number
}

TEST_F(PlayerControllerTest, CommandsReachThePlayerWithTheControllersOwnSequence) {
  tunedeck::testing::InProcessPlayer player;
  // The player reads "command" when it changes, so each command waits for the last to be handled.
  const std::function<bool()> commands[] = {[&] { return controller.Play() == 1; },
                                            [&] { return controller.Play() == 1; },
                                            [&] { return controller.Pause() == 1; },
                                            [&] { return controller.PlayNextSong() == 1; },
                                            [&] { return controller.PlayPreviousSong() == 1; },
                                            [&] { return controller.LoadAllSongs(); }};
  // Runs parallel to the commands above: entry i is the code that call i must deliver. Play stands
  // twice to show that a repeated code still reaches the player as a new command.
  const Command codes[] = {Command::Play, Command::Play,     Command::Pause,
                           Command::Next, Command::Previous, Command::PlayAll};
  // Counts are taken relative to what the player has recorded so far, so the loop does not depend
  // on an empty record at the start.
  const std::size_t before = player.Received().size();
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(commands[i]());
    // This has to be an ASSERT: with no command received, back() below would read from an empty
    // list or show an older command.
    ASSERT_TRUE(player.WaitForCommands(before + i + 1));
    const auto received = player.Received().back();
    EXPECT_EQ(received.code, codes[i]);
    EXPECT_EQ(received.sequence, i);  // the first word carries 0, also when a code repeats
  }
  // The player object is still alive here, so the controller must find it. Without one the same
  // call answers false, as the tests below show.
  EXPECT_TRUE(controller.IsAduioEngin());
}

// No player runs in this test. The values are written straight into the information key, which
// shows that the getters depend on the registry alone.
TEST_F(PlayerControllerTest, ValuesShowTheTrack) {
  tunedeck::information::WriteText(protocol::kTitle, u"Blue Train");
  tunedeck::information::WriteText(protocol::kArtist, u"J. Coltrane");
  tunedeck::information::WriteNumber(protocol::kDuration, 245);
  tunedeck::information::WriteNumber(protocol::kPosition, 65);
  tunedeck::information::WriteNumber(protocol::kNowPlayingIndex, 3);
  tunedeck::information::WriteNumber(protocol::kStatus, static_cast<std::uint32_t>(protocol::PlayerState::Playing));
  // The availability number carries the flag for the previous song and not the one for the next,
  // hence the opposite answers of IsNextSong and IsPrevSong below.
  tunedeck::information::WriteNumber(protocol::kAvailable, protocol::kAvailablePrevious);
  EXPECT_EQ(controller.Title.GetValue(), BString(u"Blue Train"));
  EXPECT_EQ(controller.ArtistName.GetValue(), BString(u"J. Coltrane"));
  EXPECT_EQ(controller.Duration.GetValue(), BString(u"4:05"));
  // Computed from two stored numbers, duration and position: 245 - 65 = 180 seconds.
  EXPECT_EQ(controller.RemainTime.GetValue(), BString(u"-3:00"));
  EXPECT_EQ(controller.PlayingIndex.GetValue(), 3u);
  // The raw number of the Playing state written above; the controller passes it on without
  // translating it.
  EXPECT_EQ(controller.Status.GetValue(), 4u);
  EXPECT_FALSE(controller.IsNextSong());
  EXPECT_TRUE(controller.IsPrevSong());

  FiringCounter changes;
  // Connected after the first title was written and read, so the firing awaited below belongs to
  // the second title.
  controller.Title.ConnectMember(&changes, &FiringCounter::OnChanged);
  tunedeck::information::WriteText(protocol::kTitle, u"Moment's Notice");
  // The change is delivered through the dispatcher, so this thread has to run it until the handler
  // is called. A plain check right after the write would come too early.
  ASSERT_TRUE(ui.RunUntil([&] { return changes.count > 0; }));
  EXPECT_EQ(changes.thread, std::this_thread::get_id());
}

// Covers both halves of a late player: first every call made without the key, then reads after the
// key has appeared, on the same controller object.
TEST_F(PlayerControllerTest, WithoutThePlayersKeyCommandsFailAndValuesReadTheirDefaults) {
  debugout::DebugOutputCapture output;
  // The command methods answer 0 for failure and 1 for success, while LoadAllSongs answers a bool.
  EXPECT_EQ(controller.Play(), 0);
  EXPECT_FALSE(controller.LoadAllSongs());
  EXPECT_NE(output.Text().find("[PlayerController::SetCommand] <Error> Open registry failed!\r\n"), std::string::npos);
  EXPECT_NE(output.Text().find("_[PlayerController::LoadAllSongs] Success? 0\r\n"), std::string::npos);
  EXPECT_EQ(controller.Title.GetValue(), BString());
  EXPECT_FALSE(controller.Title.GetExists());
  EXPECT_EQ(controller.Duration.GetValue(), BString(u"0:00"));
  // Duration and position both default to 0, so the remaining time is the zero text and not an
  // empty one.
  EXPECT_EQ(controller.RemainTime.GetValue(), BString(u"-0:00"));
  EXPECT_EQ(controller.PlayingIndex.GetValue(), 0u);  // the values' shared key has now been tried
  EXPECT_FALSE(controller.IsNextSong());
  EXPECT_FALSE(controller.IsAduioEngin());

  // The player creates its key later: the track's texts and times read it from then on.
  struct Track {
    std::uint32_t seconds;
    std::uint32_t position;
    const char16_t* title;
    const char16_t* artist;
    const char16_t* duration;
    const char16_t* remaining;
  };
  // The second row sits exactly at its end, 3600 - 3600 = 0, and has a title beyond ASCII and an
  // empty artist. The third has an empty title, which must replace the one before it.
  for (const Track& track : {Track{245, 65, u"Blue Train", u"J. Coltrane", u"4:05", u"-3:00"},
                             Track{3600, 3600, u"Caf\u00e9 \u6771\u4eac", u"", u"60:00", u"-0:00"},
                             Track{61, 0, u"", u"Solo", u"1:01", u"-1:01"}}) {
    // All four values are rewritten for each track, so nothing left from the last row can satisfy
    // a check. The test does not run the dispatcher in between, so the getters must find the new
    // key without a handled notification.
    tunedeck::information::WriteNumber(protocol::kDuration, track.seconds);
    tunedeck::information::WriteNumber(protocol::kPosition, track.position);
    tunedeck::information::WriteText(protocol::kTitle, track.title);
    tunedeck::information::WriteText(protocol::kArtist, track.artist);
    EXPECT_EQ(controller.Duration.GetValue(), BString(track.duration)) << track.seconds;
    EXPECT_EQ(controller.RemainTime.GetValue(), BString(track.remaining)) << track.seconds;
    EXPECT_EQ(controller.Title.GetValue(), BString(track.title)) << track.seconds;
    EXPECT_EQ(controller.ArtistName.GetValue(), BString(track.artist)) << track.seconds;
  }
}

// Scripts may set the track's texts: each writes its value under the player's
// key, creating the key, and its watchers hear of it.
TEST_F(PlayerControllerTest, TheTrackTextsAreWritable) {
  // Both handlers are connected while the key is still missing, so watching has to work before
  // there is anything to read.
  FiringCounter titleChanges, artistChanges;
  controller.Title.ConnectMember(&titleChanges, &FiringCounter::OnChanged);
  controller.ArtistName.ConnectMember(&artistChanges, &FiringCounter::OnChanged);
  EXPECT_FALSE(controller.Title.GetExists());
  controller.Title.SetValue(BString(u"Giant Steps"));
  controller.ArtistName.SetValue(BString(u"J. Coltrane"));
  EXPECT_EQ(tunedeck::information::ReadText(protocol::kTitle), u"Giant Steps");
  EXPECT_EQ(tunedeck::information::ReadText(protocol::kArtist), u"J. Coltrane");
  EXPECT_EQ(controller.Title.GetValue(), BString(u"Giant Steps"));
  EXPECT_TRUE(controller.Title.GetExists());
  EXPECT_TRUE(controller.ArtistName.GetExists());
  // Each counter must stand at exactly one: the two texts live under the same key, and a write to
  // one must not count as a change of the other.
  ASSERT_TRUE(ui.RunUntil([&] { return titleChanges.count == 1 && artistChanges.count == 1; }));
}

// Each call's debug texts, whole and with their line ends, in the order of a fresh controller's sequence.
TEST_F(PlayerControllerTest, DebugTexts) {
  tunedeck::information::WriteNumber(protocol::kDuration, 0);  // the information key exists; no player runs
  // Builds the text of one successful send. The word holds the sequence in its high 16 bits and
  // the code in its low 16: Pause as second command is 1 << 16 | 3 = 65539, printed as "65539
  // (3)".
  const auto sent = [](int code, int word) {
    const std::string number = std::to_string(code);
    return "+[PlayerController::SetCommand] cmd: " + number +
           "\r\n[PlayerController::SetCommand] open MY_MUSIC_ENG_INFORMATION_SUBKEY successfully.\r\n"
           "[PlayerController::SetCommand] set command to " +
           std::to_string(word) + " (" + number + ")successfully.\r\n-[PlayerController::SetCommand] cmd: " + number +
           "\r\n";
  };
  struct Case {
    const char* call;
    std::function<void()> run;
    std::string text;
  } cases[] = {
      {"Play", [&] { controller.Play(); }, "[PlayerController::Play]\r\n" + sent(1, 1)},
      {"Pause", [&] { controller.Pause(); }, "[PlayerController::Pause]\r\n" + sent(3, 1 << 16 | 3)},
      {"PlayNextSong", [&] { controller.PlayNextSong(); },
       "[PlayerController::PlayNextSong]\r\n" + sent(5, 2 << 16 | 5)},
      {"PlayPreviousSong", [&] { controller.PlayPreviousSong(); },
       "[PlayerController::PlayPreviousSong]\r\n" + sent(7, 3 << 16 | 7)},
      {"LoadAllSongs", [&] { controller.LoadAllSongs(); },
       "+[PlayerController::LoadAllSongs]\r\n" + sent(2, 4 << 16 | 2) +
           "_[PlayerController::LoadAllSongs] Success? 1\r\n"},
      {"IsAduioEngin", [&] { controller.IsAduioEngin(); },
       "+[PlayerController::IsAduioEngin]\r\n-[PlayerController::IsAduioEngin] Exist? 0\r\n"},
  };
  // The cases must run in the order listed, because the controller's sequence goes up with each
  // command and is part of the expected word. Play is sent with 0 and LoadAllSongs with 4;
  // IsAduioEngin sends nothing.
  debugout::DebugOutputCapture output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    output.Clear();
    c.run();
    EXPECT_EQ(output.Text(), c.text);
  }
  // Going down and up again leaves a fresh registry without the key written at the top. The
  // fixture's own TearDown later matches this second SetUp.
  RegistryFixture::TearDown();  // no information key: the open fails
  RegistryFixture::SetUp();
  output.Clear();
  controller.Play();
  // A failed open ends the call early: the opening "+" line appears, but the closing "-" line does
  // not.
  EXPECT_EQ(output.Text(),
            "[PlayerController::Play]\r\n+[PlayerController::SetCommand] cmd: 1\r\n"
            "[PlayerController::SetCommand] <Error> Open registry failed!\r\n");
}

TEST_F(PlayerControllerTest, LaunchAudioStartsThePlayerAndGivesUpAfterFiftyLooks) {
  shell::testing::Control shellCalls;
  EXPECT_FALSE(controller.LaunchAudio());
  // One wait per look, up to the limit. With no player its window is never found, so the whole
  // allowance is used.
  EXPECT_EQ(sleeps, PlayerController::kLaunchPolls);
  // The program is started once, before the looks, and not again on each of them. The ASSERT also
  // guards the index below.
  ASSERT_EQ(shellCalls.Executions().size(), 1u);
  const auto start = shellCalls.Executions()[0];
  EXPECT_EQ(start.recordSize, 60u);
  EXPECT_EQ(start.mask, 0u);
  EXPECT_EQ(start.file, protocol::kProgram);
  EXPECT_EQ(start.parameters, u"minimize");
  EXPECT_EQ(start.show, 8);

  tunedeck::testing::InProcessPlayer player;
  sleeps = 0;
  EXPECT_TRUE(controller.LaunchAudio());  // starts it again all the same, then finds its window
  // The window is found on the first look, which comes before the first wait.
  EXPECT_EQ(sleeps, 0);
  // The recorder keeps the earlier call, so two means one further start.
  EXPECT_EQ(shellCalls.Executions().size(), 2u);
}

}  // namespace
