// Plyx against the real registry: the command word and its argument, the
// decisions taken from the player's values, launching the player and the
// Selvo client.
#include "services/music/player/plyx.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/tunedeck/protocol.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/window_test_support.h"

namespace {

using namespace Lumvik::Services::Tunedeck;
namespace protocol = tunedeck::protocol;
using protocol::Command;

// Exercises Plyx by planting the player's values in one registry key and reading back what Plyx
// writes there. A test sets a status, volume or setting, calls a method, then checks the command
// word, whose low 16 bits hold the command code and whose high 16 bits hold a running number.
// Commands with an argument put it in a second value of the same key. The fixture swaps the launch
// wait for a counter, so launching can be tested without real delays.
std::optional<std::uint32_t> Information(const char16_t* name) {
  std::uint32_t value = 0;
  if (wintypes::Failed(winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, &value))) {
    return std::nullopt;
  }
  return value;
}

// ASSERT_EQ leaves only this helper when it fails: the failure is recorded, but the calling test
// runs on.
void SetInformation(const char16_t* name, std::uint32_t value) {
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, value), winreg::S_OK);
}

class PlyxTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
    // Writing one value also creates the key. Without the key Plyx drops its commands, so the
    // other tests depend on this line.
    SetInformation(protocol::kVolume, 50);
  }
  void TearDown() override {
    process::testing::Reset();
    RegistryFixture::TearDown();
  }

  // The code of the last command, or nothing when none was written.
  static std::optional<Command> LastCommand() {
    const auto word = Information(protocol::kCommand);
    if (!word) return std::nullopt;
    // Strips the running number: the word 0x00010004 gives code 4, Stop.
    return protocol::CommandOf(*word);
  }

  int sleeps_ = 0;
  // Takes the place of the real sleep, so a launch that polls to the end takes no time, and
  // sleeps_ tells how often it waited.
  Plyx plyx_{[this](std::chrono::milliseconds interval) {
    EXPECT_EQ(interval, Plyx::kLaunchPollInterval);
    ++sleeps_;
  }};
};

TEST(CommandSequenceTest, WordsCountFromZeroAndWrapAt65536) {
  protocol::CommandSequence sequence;
  EXPECT_EQ(sequence.NextWord(Command::Stop), (0u << 16) | 4);
  EXPECT_EQ(sequence.NextWord(Command::Stop), (1u << 16) | 4);
  // Numbers 0 and 1 are used up above and the loop takes 2 to 65534, so the next word carries
  // 65535, the largest that fits in 16 bits, and the one after it starts again at 0.
  for (std::uint32_t sent = 2; sent < 65535; ++sent) sequence.NextWord(Command::Activated);
  EXPECT_EQ(sequence.NextWord(Command::Activated), (65535u << 16) | 27);
  EXPECT_EQ(sequence.NextWord(Command::Next), (0u << 16) | 5);
}

// Forward sends code 5, the same code as Command::Next, and the number goes on counting across
// different commands.
TEST_F(PlyxTest, EveryCommandWritesANewWord) {
  plyx_.Stop();
  EXPECT_EQ(Information(protocol::kCommand), (0u << 16) | 4);
  plyx_.Stop();
  EXPECT_EQ(Information(protocol::kCommand), (1u << 16) | 4) << "a repeated command still changes the value";
  plyx_.Forward();
  EXPECT_EQ(Information(protocol::kCommand), (2u << 16) | 5);
}

TEST_F(PlyxTest, WithoutTheKeyNothingIsWrittenAndTheSendStillSucceeds) {
  winreg::testing::Reopen();
  // Removing the database file between two reopens takes the key away, together with the volume
  // that SetUp stored.
  std::filesystem::remove(winreg::testing::DatabaseFile());
  winreg::testing::Reopen();
  // A true result therefore does not prove that a command was stored.
  EXPECT_TRUE(plyx_.Stop());
  EXPECT_EQ(Information(protocol::kCommand), std::nullopt);
  // Brings the key back. The Stop after it gets number 0, not 1, so the number advances only when
  // a word is really written.
  SetInformation(protocol::kVolume, 50);
  plyx_.Stop();
  EXPECT_EQ(Information(protocol::kCommand), (0u << 16) | 4) << "a lost command takes no sequence number";
}

// The names of the changed values, in the order the notifier reports them,
// which is the order they were written.
struct WriteOrder {
  // Guards names, which the three watches share and fill from the notifier's callbacks.
  std::mutex lock;
  std::vector<std::u16string> names;
};

struct NamedWatch {
  // The registry takes a plain function and one integer, so the function is static and the integer
  // carries the address of the watch.
  static void Seen(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
    auto* watch = reinterpret_cast<NamedWatch*>(self);
    std::lock_guard<std::mutex> guard(watch->order->lock);
    watch->order->names.push_back(watch->name);
  }
  // Not owned: the WriteOrder must outlive the registered watches.
  WriteOrder* order;
  std::u16string name;
};

TEST_F(PlyxTest, TheArgumentIsWrittenBeforeTheCommandWord) {
  WriteOrder order;
  // The addresses of these elements are handed to the registry below, so the vector must not grow
  // or move until the notifications are closed.
  std::vector<NamedWatch> watches{
      {&order, protocol::kCommand}, {&order, protocol::kCommandValue}, {&order, protocol::kCommandValueString}};
  std::vector<winreg::HREGNOTIFY> handles(watches.size());
  for (std::size_t i = 0; i < watches.size(); ++i) {
    ASSERT_EQ(winreg::RegistryNotifyCallback(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey,
                                             watches[i].name.c_str(), NamedWatch::Seen,
                                             reinterpret_cast<std::uintptr_t>(&watches[i]), nullptr, &handles[i]),
              winreg::S_OK);
  }
  plyx_.SetTimePos(42);
  plyx_.AddtoPlaylist(u"\\My Music\\a.mp3");
  // The callbacks arrive on their own time; comparing the names before this wait could miss some
  // of them.
  ASSERT_TRUE(AwaitEarlierNotifications());
  for (winreg::HREGNOTIFY handle : handles) winreg::RegistryCloseNotification(handle);

  // Each send gives two names, the argument first. A player that reacts to the command word thus
  // finds the matching argument already in place, whether it is a number or a text.
  EXPECT_EQ(order.names, (std::vector<std::u16string>{protocol::kCommandValue, protocol::kCommand,
                                                      protocol::kCommandValueString, protocol::kCommand}));
  EXPECT_EQ(Information(protocol::kCommandValue), 42u);
  char16_t text[64] = {};
  ASSERT_EQ(winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey,
                                      protocol::kCommandValueString, text, 64),
            winreg::S_OK);
  EXPECT_EQ(std::u16string(text), u"\\My Music\\a.mp3");
}

TEST_F(PlyxTest, StartPlayFollowsThePlayersState) {
  struct Case {
    std::optional<std::uint32_t> state;
    bool result;
    std::optional<Command> sent;
  };
  // The case without a status has to come first, because SetInformation can only set the value and
  // nothing in the loop removes it again. State 4 means already playing, so the call succeeds
  // without sending anything.
  const Case cases[] = {
      {std::nullopt, false, std::nullopt},  // no "status" yet
      {2, true, Command::PlayAll},
      {4, true, std::nullopt},
      {5, true, Command::Play},
      {6, true, Command::Play},
      {3, false, std::nullopt},
      {1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.state) SetInformation(protocol::kStatus, *c.state);
    // A marker for "nothing sent". It is put back in every round, or the word from the round
    // before would look like a new command.
    SetInformation(protocol::kCommand, 0xFFFFFFFF);
    SCOPED_TRACE(c.state ? static_cast<int>(*c.state) : -1);
    EXPECT_EQ(plyx_.StartPlay(), c.result);
    const auto word = Information(protocol::kCommand);
    // The marker reads as no command; any other word is reduced to its code, since the running
    // number differs from case to case.
    EXPECT_EQ(word == 0xFFFFFFFF ? std::nullopt : std::optional(protocol::CommandOf(*word)), c.sent);
  }
}

TEST_F(PlyxTest, PlayPauseFollowsTheStoredStatus) {
  SetInformation(protocol::kStatus, 4);  // not read: the stored status decides
  const std::pair<MP_STATUS, std::optional<Command>> cases[] = {
      {MP_STATUS_PLAYING, Command::Pause},
      {MP_STATUS_STOPPED, Command::Play},
      {MP_STATUS_PAUSED, Command::Play},
      {MP_STATUS_READY, std::nullopt},
  };
  for (const auto& [status, sent] : cases) {
    SetInformation(protocol::kCommand, 0xFFFFFFFF);
    plyx_.SetStatus(status);
    // Here true goes exactly with a sent command, unlike StartPlay, which also returns true in
    // state 4, where it sends nothing.
    EXPECT_EQ(plyx_.PlayPause(), sent.has_value()) << status;
    const auto word = Information(protocol::kCommand);
    EXPECT_EQ(word == 0xFFFFFFFF ? std::nullopt : std::optional(protocol::CommandOf(*word)), sent) << status;
  }
}

TEST_F(PlyxTest, VolumeMovesByFiveWithinItsRange) {
  // 98 + 5 would be 103, so the step is cut to 100 and still sent.
  SetInformation(protocol::kVolume, 98);
  EXPECT_TRUE(plyx_.VolumeUp());
  EXPECT_EQ(LastCommand(), Command::SetVolume);
  EXPECT_EQ(Information(protocol::kCommandValue), 100u);

  SetInformation(protocol::kVolume, 100);
  SetInformation(protocol::kCommand, 0xFFFFFFFF);
  // At the limit there is nothing to change: the call returns false and leaves the marker
  // untouched.
  EXPECT_FALSE(plyx_.VolumeUp());
  EXPECT_EQ(Information(protocol::kCommand), 0xFFFFFFFFu);

  // 3 - 5 is below zero. The value is unsigned, so the step has to stop at 0 rather than wrap to a
  // huge number.
  SetInformation(protocol::kVolume, 3);
  EXPECT_TRUE(plyx_.VolumeDown());
  EXPECT_EQ(Information(protocol::kCommandValue), 0u);

  SetInformation(protocol::kVolume, 0);
  SetInformation(protocol::kCommand, 0xFFFFFFFF);
  EXPECT_FALSE(plyx_.VolumeDown());
  EXPECT_EQ(Information(protocol::kCommand), 0xFFFFFFFFu);
}

TEST_F(PlyxTest, SettingsAndAvailabilityAreReadFromTheirBits) {
  SetInformation(protocol::kSetting, 0x42);
  EXPECT_EQ(plyx_.GetRepeat(), MP_REPEAT_ON);
  EXPECT_FALSE(plyx_.GetShuffle());
  // Against 0x42, bit 1 is cleared and bit 2 is set, which moves repeat from ON to ONE and turns
  // shuffle on.
  SetInformation(protocol::kSetting, 0x44);
  EXPECT_EQ(plyx_.GetRepeat(), MP_REPEAT_ONE);
  EXPECT_TRUE(plyx_.GetShuffle());
  EXPECT_FALSE(plyx_.GetSettingFlag());
  // The flag reads as off, so the toggle sends its opposite, 1, as the number argument.
  plyx_.ToggleSettingFlag();
  EXPECT_EQ(Information(protocol::kCommandValue), 1u);

  SetInformation(protocol::kAvailable, 3);
  EXPECT_TRUE(plyx_.GetForward());
  // The masked bit itself comes back, 2 and not 1, so a caller has to test for non-zero rather
  // than compare with 1.
  EXPECT_EQ(plyx_.GetRewind(), 2u);
  EXPECT_EQ(plyx_.GetCurTrackIndex(), 0) << "an unreadable index is 0";
}

TEST_F(PlyxTest, HookReadsTheStatusOnlyWhileThePlayersWindowExists) {
  SetInformation(protocol::kStatus, 4);
  SetInformation(protocol::kVolume, 35);
  // Status 4 is already stored, yet without a window the status becomes CLOSE. The volume is read
  // all the same.
  EXPECT_FALSE(plyx_.Hook());
  EXPECT_EQ(plyx_.GetStatus(), MP_STATUS_CLOSE);
  EXPECT_EQ(plyx_.GetVolume(), 35u);

  const win::HWND player = wintest::MakeWindow(protocol::kWindowClass);
  EXPECT_TRUE(plyx_.Hook());
  EXPECT_EQ(plyx_.GetStatus(), MP_STATUS_PLAYING);

  SetInformation(protocol::kStatus, 9);
  EXPECT_TRUE(plyx_.Hook()) << "a number above 7 keeps the status";
  EXPECT_EQ(plyx_.GetStatus(), MP_STATUS_PLAYING);

  // 7 reports the player as closed even though its window still exists.
  SetInformation(protocol::kStatus, 7);
  EXPECT_FALSE(plyx_.Hook());
  EXPECT_EQ(plyx_.GetStatus(), MP_STATUS_CLOSE);
  win::DestroyWindow(player);
}

TEST_F(PlyxTest, LaunchStartsThePlayerMinimizedOnlyWhenItsWindowIsMissing) {
  // Runs a harmless command in place of the player; its name then shows up as the first entry of
  // argv.
  process::MapProgram(protocol::kProgram, {"true"});
  const win::HWND player = wintest::MakeWindow(protocol::kWindowClass);
  EXPECT_TRUE(plyx_.Launch());
  EXPECT_TRUE(process::testing::Launches().empty());
  EXPECT_EQ(sleeps_, 0);
  win::DestroyWindow(player);

  EXPECT_TRUE(plyx_.Launch()) << "true also when the window never appears";
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"true", "minimize"}));
  // No window ever appears, so Launch waits the full number of polls and then gives up.
  EXPECT_EQ(sleeps_, Plyx::kLaunchPolls);
}

class SelvoClientTest : public PlyxTest {
 protected:
  void InstallClient() {
    std::filesystem::create_directories(root_ / "Program Files" / "Selvoclient");
    // The file has to exist because Plyx refuses to open a client that is not installed; the
    // mapping below only redirects what is started.
    std::ofstream(root_ / "Program Files" / "Selvoclient" / "Selvoclient.exe") << "client";
    process::MapProgram(u"\\Program Files\\Selvoclient\\Selvoclient.exe", {"true"});
  }
};

TEST_F(SelvoClientTest, TheArtistTravelsAsOneArgumentAndOverlongNamesAreRefused) {
  EXPECT_FALSE(plyx_.OpenSelvoMusic()) << "no client installed";
  InstallClient();
  EXPECT_TRUE(plyx_.OpenSelvoMusic());
  EXPECT_FALSE(plyx_.OpenSelvoMusic_by_Artist(BString(u"")));
  // Quotes, a semicolon and a dollar sign would be split or expanded by a shell. They must reach
  // the client unchanged in one argument.
  EXPECT_TRUE(plyx_.OpenSelvoMusic_by_Artist(BString(u"AC/DC \"Live\"; rm -rf $HOME")));
  // The prefix "catalog_albums|" has 15 characters, so this name fills the limit exactly and one
  // more x goes over it.
  const std::u16string longest(Plyx::kMaximumParameterLength - 15, u'x');
  EXPECT_TRUE(plyx_.OpenSelvoMusic_by_Artist(BString(longest.c_str())));
  EXPECT_FALSE(plyx_.OpenSelvoMusic_by_Artist(BString((longest + u"x").c_str())));

  const auto launches = process::testing::Launches();
  // Five calls follow the installation, but the empty and the overlong name are refused before
  // anything is started.
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].argv, (std::vector<std::string>{"true", "catalog"}));
  EXPECT_EQ(launches[1].argv, (std::vector<std::string>{"true", "catalog_albums|AC/DC \"Live\"; rm -rf $HOME"}));
  EXPECT_EQ(launches[2].argv[1].size(), Plyx::kMaximumParameterLength);
}

}  // namespace
