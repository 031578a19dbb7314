// The music player service: position texts, the player's values turned into
// events on the UI thread, a play request that waits for the player without
// holding up the other watches, and the commands it sends.
#include "services/music/service/music_player.h"
#include "tests/support/window_test_support.h"  // a private runtime folder: no other test's player window is seen

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

#include "platform/process/test_control.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/protocol.h"
#include "services/music/player/plyx.h"
#include "services/music/service/music_config.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using namespace Lumvik::Services::Tunedeck;
namespace protocol = tunedeck::protocol;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(std::u16string(text.view())); }

TEST(PositionTextsTest, ElapsedRemainingAndRatio) {
  struct Case {
    std::uint32_t position, duration;
    const char* elapsed;
    const char* remaining;
    double ratio;
  };
  // For 75 of 200 seconds, 75 is 1:15, the 125 left are 2:05 and 75 / 200 is 0.375. A position
  // beyond the duration (201 of 200, 5 of 0) gives empty texts and ratio 0. Zero of zero is still
  // a valid position, and its ratio is 0 instead of a division by zero.
  for (const Case& c : {Case{75, 200, "1:15", "-2:05", 0.375}, Case{201, 200, "", "", 0},
                        Case{0, 0, "0:00", "-0:00", 0}, Case{200, 200, "3:20", "-0:00", 1}, Case{5, 0, "", "", 0}}) {
    SCOPED_TRACE(c.position);
    const PositionTexts texts = FormatPosition(c.position, c.duration);
    EXPECT_EQ(Utf8(texts.elapsed), c.elapsed);
    EXPECT_EQ(Utf8(texts.remaining), c.remaining);
    EXPECT_DOUBLE_EQ(texts.ratio, c.ratio);
  }
  // 245 seconds are 4 * 60 + 5.
  EXPECT_EQ(Utf8(FormatRemaining(245)), "-4:05");
}

// Lets the test hold the player's launch wait (Plyx polls for the window through it).
class LaunchGate {
 public:
  // Reports that a thread has arrived, then blocks until Open. The wait releases the lock, so
  // WaitUntilWaiting and Open can get in meanwhile. Once the gate is open, later calls return at
  // once.
  void Sleep() {
    std::unique_lock<std::mutex> lock(lock_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // waiting_ is never set back, so a Sleep that began before this call counts too. After five
  // seconds without one the answer is false, and the test fails instead of hanging.
  bool WaitUntilWaiting() {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return waiting_; });
  }
  // There is no way to close the gate again; a fixture has one gate for its whole life.
  void Open() {
    std::lock_guard<std::mutex> lock(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  // Guards both flags below, which the test thread and the sleeping thread share.
  std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

class MusicPlayerTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
    // The store has to exist before MakePlayer, which hands it to the player by reference.
    store_ = std::make_unique<Library::Database>();
    MakePlayer();
  }
  // A player whose events this test records.
  void MakePlayer() {
    // Replaces any player already held. Tests that prepare the registry or the watches first reset
    // player_ themselves, so that the old player is gone before the preparation starts.
    player_ = std::make_unique<MusicPlayer>(plyx_, *store_);
    player_->onPlayStatusChange.ConnectMember(this, &MusicPlayerTest::OnStatus);
    player_->onSettingChange.ConnectMember(this, &MusicPlayerTest::OnSetting);
    player_->onPositionChange.ConnectMember(this, &MusicPlayerTest::OnPosition);
    player_->onPlaySpecificMediaPath.ConnectMember(this, &MusicPlayerTest::OnPlayRequest);
    player_->onMessageStr.ConnectMember(this, &MusicPlayerTest::OnMessage);
  }
  void TearDown() override {
    // Opened before the player goes, so that a thread still held in LaunchGate::Sleep can move on.
    gate_.Open();
    // The player was given the store by reference and must go first.
    player_.reset();
    store_.reset();
    process::testing::Reset();
    RegistryFixture::TearDown();
  }

  void OnStatus(MP_STATUS status) { statuses_.push_back(status); }
  void OnSetting(MP_REPEAT_STATUS repeat, bool shuffle) { settings_.emplace_back(repeat, shuffle); }
  void OnPosition(BString elapsed, BString remaining, double ratio) {
    // std::to_string writes six decimals, so a ratio of 0.375 is recorded as 0.375000.
    positions_.push_back(Utf8(elapsed) + "|" + Utf8(remaining) + "|" + std::to_string(ratio));
  }
  void OnPlayRequest(BString path) { requests_.push_back(Utf8(path)); }
  void OnMessage(BString message) { messages_.push_back(Utf8(message)); }

  static void SetInformation(const char16_t* name, std::uint32_t value) {
    ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, value),
              winreg::S_OK);
  }
  static std::uint32_t Information(const char16_t* name) {
    // Starts at 0, so a zero result alone does not show that the value was written.
    std::uint32_t value = 0;
    winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, name, &value);
    return value;
  }
  // Every watch has seen every earlier change, and the UI thread has run what they posted.
  void Settle() {
    // The order matters: running the UI thread first would miss events that the watches post
    // afterwards. Tests also rely on Settle to show that something did not happen, since there is
    // no event to wait for then.
    ASSERT_TRUE(AwaitEarlierNotifications());
    ui_.RunPending();
  }

  // Members are destroyed in reverse order, so the player goes before plyx_, and plyx_ before the
  // gate that its sleep function uses. Keep the declarations in this order.
  MainDispatcher ui_;
  LaunchGate gate_;
  // The requested pause is ignored; how long Plyx waits depends on the gate alone.
  Plyx plyx_{[this](std::chrono::milliseconds) { gate_.Sleep(); }};
  std::unique_ptr<Library::Database> store_;
  std::unique_ptr<MusicPlayer> player_;
  std::vector<MP_STATUS> statuses_;
  std::vector<std::pair<MP_REPEAT_STATUS, bool>> settings_;
  std::vector<std::string> positions_;
  std::vector<std::string> requests_;
  std::vector<std::string> messages_;
};

TEST_F(MusicPlayerTest, PlayerValuesBecomeEventsOnTheUiThread) {
  SetInformation(protocol::kStatus, 4);
  // Only waits until something is posted, without running it, so the next check can show that the
  // handlers have not been called.
  ASSERT_TRUE(ui_.WaitForPost());
  EXPECT_TRUE(statuses_.empty()) << "nothing fires before the UI thread runs";
  Settle();
  EXPECT_EQ(statuses_, std::vector<MP_STATUS>{MP_STATUS_PLAYING});
  EXPECT_EQ(player_->GetStatus(), MP_STATUS_PLAYING);

  // Set by hand, so that the unhooking caused by status 7 can be seen.
  plyx_.SetHooked(true);
  SetInformation(protocol::kStatus, 0);
  SetInformation(protocol::kStatus, 8);
  Settle();
  EXPECT_EQ(statuses_.size(), 1u) << "0 and numbers above 7 raise nothing";
  SetInformation(protocol::kStatus, 7);
  Settle();
  EXPECT_EQ(statuses_.back(), MP_STATUS_CLOSE);
  EXPECT_FALSE(player_->IsHooked()) << "a closed player unhooks";

  // 0x44 reads as repeat one with shuffle and 0x42 as repeat on without it, so both parts of the
  // setting change between the two writes.
  SetInformation(protocol::kSetting, 0x44);
  Settle();
  EXPECT_TRUE(player_->GetShuffle());
  SetInformation(protocol::kSetting, 0x42);
  Settle();
  EXPECT_EQ(settings_, (std::vector<std::pair<MP_REPEAT_STATUS, bool>>{{MP_REPEAT_ONE, true}, {MP_REPEAT_ON, false}}));
  EXPECT_FALSE(player_->GetShuffle());

  // The duration comes first because the position is formatted against it. The single entry
  // expected below also shows that a new duration raises no position event by itself.
  SetInformation(protocol::kDuration, 200);
  SetInformation(protocol::kPosition, 75);
  Settle();
  EXPECT_EQ(positions_, std::vector<std::string>{"1:15|-2:05|0.375000"});

  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kMessage, u"");
  Settle();
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kMessage, u"Hi");
  Settle();
  EXPECT_EQ(messages_, std::vector<std::string>{"Hi"}) << "an empty message raises nothing";
  const std::u16string longMessage(300, u'm');  // longer than any settings slot, passed on whole
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kMessage,
                            longMessage.c_str());
  Settle();
  EXPECT_EQ(messages_, (std::vector<std::string>{"Hi", std::string(300, 'm')}));
}

TEST_F(MusicPlayerTest, QuickChangesReportEachValueWritten) {
  // Both values of a pair are written before the UI thread runs. Events that read the registry
  // only when they run would report 5 twice and lose the 4.
  SetInformation(protocol::kStatus, 4);
  SetInformation(protocol::kStatus, 5);
  SetInformation(protocol::kSetting, 0x44);
  SetInformation(protocol::kSetting, 0x42);
  Settle();
  EXPECT_EQ(statuses_, (std::vector<MP_STATUS>{MP_STATUS_PLAYING, MP_STATUS_PAUSED}));
  EXPECT_EQ(settings_, (std::vector<std::pair<MP_REPEAT_STATUS, bool>>{{MP_REPEAT_ONE, true}, {MP_REPEAT_ON, false}}));
}

// A setting the player writes while this side starts is not lost: the values
// are watched before the shuffle flag is read.
TEST_F(MusicPlayerTest, AShuffleSettingWrittenWhileThePlayerStartsIsKept) {
  // The old player goes first, so only the new one can pick up the 0x44 written below. The
  // starting value 0x42 has shuffle off.
  player_.reset();
  SetInformation(protocol::kSetting, 0x42);
  {
    winreg::testing::WatchControl watches;
    // Changes the setting in the middle of MakePlayer. Were the flag read before the watch was in
    // place, the player would keep the value from 0x42 and miss the change.
    watches.BeforeNext([] { SetInformation(protocol::kSetting, 0x44); });
    MakePlayer();
  }
  // There is no Settle before this check: the flag must be right without the UI thread having run.
  EXPECT_TRUE(player_->GetShuffle());
}

TEST_F(MusicPlayerTest, ARefusedWatchCostsOnlyItsOwnValue) {
  player_.reset();
  {
    winreg::testing::WatchControl watches;
    // Counts on the player setting up its status watch before the others; if that order changes,
    // this number must change with it.
    watches.FailNth(1);  // the status watch
    MakePlayer();
  }
  SetInformation(protocol::kStatus, 4);
  SetInformation(protocol::kSetting, 0x42);
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, protocol::kInformationKey, protocol::kMessage, u"Hi");
  Settle();
  EXPECT_TRUE(statuses_.empty());
  EXPECT_EQ(settings_, (std::vector<std::pair<MP_REPEAT_STATUS, bool>>{{MP_REPEAT_ON, false}}));
  EXPECT_EQ(messages_, std::vector<std::string>{"Hi"});
}

TEST_F(MusicPlayerTest, APlayRequestWaitingForThePlayerHoldsUpNoOtherWatch) {
  winreg::RegistrySetString(winreg::HKEY_LOCAL_MACHINE, kMusicSettingsKey, u"assign_playmedia_path",
                            u"\\My Documents\\My Music\\a.wav");
  // The status may be written only once the request is held. Written earlier, it could be handled
  // before the request blocks, and the test would show nothing about the two running side by side.
  ASSERT_TRUE(gate_.WaitUntilWaiting()) << "the request starts the player and waits for its window";
  SetInformation(protocol::kStatus, 5);
  Settle();
  EXPECT_EQ(statuses_, std::vector<MP_STATUS>{MP_STATUS_PAUSED});
  EXPECT_TRUE(requests_.empty());

  // Later sleeps return at once as well, so the request can finish while RunUntil runs the UI
  // thread's work.
  gate_.Open();
  ASSERT_TRUE(ui_.RunUntil([&] { return !requests_.empty(); }));
  EXPECT_EQ(requests_, std::vector<std::string>{"\\My Documents\\My Music\\a.wav"});
}

TEST_F(MusicPlayerTest, PlaylistNumbersStandFromTheThirdCharacter) {
  SetInformation(protocol::kVolume, 50);  // the player's key exists
  // The first two characters are skipped whatever they are: "ab12" leaves "12", sent as 12.
  player_->EditPlaylist(BString(u"ab12"));
  EXPECT_EQ(protocol::CommandOf(Information(protocol::kCommand)), protocol::Command::EditPlaylist);
  EXPECT_EQ(Information(protocol::kCommandValue), 12u);
  // Nothing follows the second character, so the number is 0. It has to replace the 12 left by the
  // command before.
  player_->DeletePlaylist(BString(u"ID"));
  EXPECT_EQ(protocol::CommandOf(Information(protocol::kCommand)), protocol::Command::DeletePlaylist);
  EXPECT_EQ(Information(protocol::kCommandValue), 0u);
}

TEST_F(MusicPlayerTest, OutsideTheListSongTextsAreEmpty) {
  EXPECT_EQ(Utf8(player_->GetSongTitle(0)), "");
  EXPECT_EQ(Utf8(player_->GetSongFilePath(-1)), "");
  Lumvik::database::MusicPropertyInfo info;
  // There is no Settle, so GetCurInfo has to find the new duration by itself. 65 seconds become
  // 01:05, with two digits for the minutes, unlike the 1:15 style of the position texts. The call
  // succeeds although no song is known, and leaves the title empty.
  SetInformation(protocol::kDuration, 65);
  EXPECT_TRUE(player_->GetCurInfo(info));
  EXPECT_EQ(Utf8(info.Length), "01:05");
  EXPECT_EQ(Utf8(info.Title), "");
}

}  // namespace
