// SoundProfileMonitor: the profile and the sound type of all events kept in
// step at start-up and on registry changes, on the notifier thread.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "services/machine_status/status/sound_profile_monitor.h"
#include "tests/support/status_fixture.h"

using namespace Lumvik::Services;

namespace {

constexpr const char16_t* kProfiles = u"ControlPanel\\Profiles";
// Current and Event each carry a Busy Status of their own, and under the Automatic profile either
// one can make the device vibrate.
constexpr const char16_t* kCurrent = u"System\\State\\Appointments\\Current";
constexpr const char16_t* kAllDay = u"System\\State\\Appointments\\Event";

class SoundProfileMonitorTest : public StatusFixture {
 protected:
  std::u16string Profile() { return GetString(kUser, kProfiles, u"ActiveProfile"); }
  // Unlike a checked read, this ignores the result of the call, which suits its use inside
  // WaitUntil, where it is polled again and again.
  sound::SND_SOUNDTYPE SoundType() {
    sound::SNDFILEINFO info{};
    sound::SndGetSound(sound::SND_EVENT_ALL, &info);
    return info.sstType;
  }
};

TEST_F(SoundProfileMonitorTest, StartUpWithoutSoundSilencesTheProfile) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Normal");
  // The sound type wins over the stored profile at start-up: Normal gives way to Silent. The empty
  // call list shows that the monitor adjusted the profile and not the sound.
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_NONE);
  SoundProfileMonitor monitor;
  EXPECT_EQ(Profile(), u"Silent");
  EXPECT_TRUE(sound_.SetCalls().empty());
}

// A sound type changed while the monitor starts is followed: the monitor
// watches before its first synchronisation.
TEST_F(SoundProfileMonitorTest, ASoundTypeChangedWhileTheMonitorStartsIsFollowed) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Normal");
  winreg::testing::WatchControl watches;
  // The hook must be in place before the monitor is built, as it fires during construction. If the
  // monitor synchronised first and watched afterwards, it would have read the old type, and the
  // profile would stay Normal.
  watches.BeforeNext([this] { sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_NONE); });
  SoundProfileMonitor monitor;
  EXPECT_EQ(Profile(), u"Silent");
}

TEST_F(SoundProfileMonitorTest, StartUpUnderAutomaticWithoutSoundEndsSilent) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Automatic");
  // A Busy Status of 2 would call for vibrate under Automatic. The missing sound is handled first
  // and turns the profile to Silent, so that rule finds nothing to do.
  SetDword(kUser, kCurrent, u"Busy Status", 2);
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_NONE);
  SoundProfileMonitor monitor;
  EXPECT_EQ(Profile(), u"Silent");
  EXPECT_TRUE(sound_.SetCalls().empty());  // the Automatic rule no longer applies
  EXPECT_EQ(SoundType(), sound::SND_SOUNDTYPE_NONE);
}

TEST_F(SoundProfileMonitorTest, AutomaticProfileFollowsTheAppointments) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Automatic");
  SetDword(kUser, kAllDay, u"Busy Status", 0);
  // Held by pointer so that the monitor can be destroyed in the middle of the test.
  auto monitor = std::make_shared<SoundProfileMonitor>();
  EXPECT_EQ(SoundType(), sound::SND_SOUNDTYPE_ON);

  ASSERT_EQ(RunTool({"set", "HKCU\\System\\State\\Appointments\\Current", "Busy Status", "dword", "2"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return SoundType() == sound::SND_SOUNDTYPE_VIBRATE; }));
  SetDword(kUser, kCurrent, u"Busy Status", 0);
  EXPECT_TRUE(WaitUntil([&] { return SoundType() == sound::SND_SOUNDTYPE_ON; }));
  // Current is still 0 here, so the all-day entry brings vibrate on its own; the type is ON only
  // while both are 0.
  SetDword(kUser, kAllDay, u"Busy Status", 1);  // tentative
  EXPECT_TRUE(WaitUntil([&] { return SoundType() == sound::SND_SOUNDTYPE_VIBRATE; }));
  EXPECT_FALSE(ui_.Get().HasPending());  // nothing went through the UI thread
  monitor.reset();

  SetDword(kUser, kAllDay, u"Busy Status", 0);  // no monitor, no change
  // Waits for notifications already under way. Without it the check below could pass merely
  // because a late change had not arrived yet.
  ASSERT_TRUE(AwaitEarlierNotifications());
  EXPECT_EQ(SoundType(), sound::SND_SOUNDTYPE_VIBRATE);
}

TEST_F(SoundProfileMonitorTest, OtherProfilesIgnoreAppointments) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Vibrate");
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_VIBRATE);
  SoundProfileMonitor monitor;
  SetDword(kUser, kCurrent, u"Busy Status", 0);
  ASSERT_TRUE(AwaitEarlierNotifications());
  EXPECT_TRUE(sound_.SetCalls().empty());
  // The monitor reads the appointments afresh on this trigger: Current is 0, so the type goes from
  // vibrate to ON with a single call.
  SetString(kUser, kProfiles, u"ActiveProfile", u"Automatic");  // the profile change is a trigger too
  EXPECT_TRUE(WaitUntil([&] { return SoundType() == sound::SND_SOUNDTYPE_ON; }));
  ASSERT_EQ(sound_.SetCalls().size(), 1u);
}

TEST_F(SoundProfileMonitorTest, ARingToneChangeLetsTheProfileFollowTheSoundType) {
  SetString(kUser, kProfiles, u"ActiveProfile", u"Silent");
  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_FILE, u"\\Windows\\ring.wav");
  SoundProfileMonitor monitor;
  EXPECT_EQ(Profile(), u"Silent");  // a sound file never changes the profile

  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_ON);
  ASSERT_EQ(RunTool({"set", "HKCU\\ControlPanel\\Sounds\\RingTone0", "Sound", "string", "\\Windows\\other.wav"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Profile() == u"Normal"; }));

  sound_.SetSound(sound::SND_EVENT_ALL, sound::SND_SOUNDTYPE_VIBRATE);
  SetString(kUser, u"ControlPanel\\Sounds\\RingTone0", u"Sound", u"\\Windows\\third.wav");
  EXPECT_TRUE(WaitUntil([&] { return Profile() == u"Vibrate"; }));
  EXPECT_TRUE(sound_.SetCalls().empty());  // the profile followed; the sound type stayed
}

}  // namespace
