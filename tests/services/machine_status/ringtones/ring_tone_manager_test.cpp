// RingToneManager: the ring tones listed from the device root in the
// platform's order, previews with the platform's call order and the exact
// trace lines, the current ring tone through the platform, and the decoder
// library kept loaded while a manager lives.

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/library/test_control.h"
#include "services/machine_status/ringtones/ring_tone_manager.h"
#include "services/machine_status/status/machine_status.h"
#include "tests/support/recording_log.h"
#include "tests/support/status_fixture.h"

using namespace Lumvik::Services::Ringtones;
using sound::testing::PlaybackCall;

namespace {

// Deleter for CollectionPtr. A collection is handed back through the static Release rather than
// deleted, and since unique_ptr calls this on every way out of a test, a failed ASSERT gives the
// reference back too.
struct CollectionReference {
  void operator()(RingToneCollection* collection) const { RingToneCollection::Release(collection); }
};
using CollectionPtr = std::unique_ptr<RingToneCollection, CollectionReference>;

// The manager is a member, so it is built before SetUp writes the sound files. The listings still
// have to find them, which means the device root is read when GetAllRingtones is called and not
// when the manager is constructed.
class RingToneManagerTest : public StatusFixture {
 protected:
  void SetUp() override {
    StatusFixture::SetUp();
    // The files are written in another order than the one expected back, one extension is in
    // capitals, and notes.txt is there to be left out of the list.
    AddFile("Windows/Rings/b ring.wav");
    AddFile("Windows/Rings/A Tone.MP3");
    AddFile("Windows/Rings/notes.txt");
    AddFile("My Documents/My Ringtones/mine.wma");
  }
  // Makes the missing parent folders and writes just four bytes, since these tests check calls and
  // listings and not audio. The temporary stream closes at the end of its statement, so the file
  // is complete when AddFile returns.
  void AddFile(const std::string& relative) {
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "RIFF";
  }
  std::vector<std::string> Traces() const { return log_.Records(); }

  // Member order matters here: libraries_ and log_ are built before manager_ and destroyed after
  // it. The library control is therefore in place when the manager is constructed and when it
  // goes, and the log outlives the manager that writes to it.
  library::testing::TestControl libraries_;
  lumvik_test::RecordingLog log_;
  RingToneManager manager_{log_.Logger(u"lumvikmain")};
};

// Copies each name and path into strings of its own, so the result can be compared without
// depending on the collection. The items stay the collection's and are not released here.
std::vector<std::pair<std::u16string, std::u16string>> Contents(RingToneCollection& collection) {
  std::vector<std::pair<std::u16string, std::u16string>> contents;
  for (std::int32_t i = 0; i < collection.GetCount(); ++i) {
    const RingTone* tone = collection.GetItem(i);
    contents.emplace_back(tone->DisplayName.view(), tone->FilePath.view());
  }
  return contents;
}

// The display name is the file name without its extension, and the path is the one the device
// sees: a leading backslash, backslashes between the parts, and no trace of the test's root
// folder.
TEST_F(RingToneManagerTest, ListsOnlyTheSoundFilesInThePlatformsOrder) {
  const CollectionPtr tones(manager_.GetAllRingtones());
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"A Tone", u"\\Windows\\Rings\\A Tone.MP3"},
      {u"b ring", u"\\Windows\\Rings\\b ring.wav"},
      {u"mine", u"\\My Documents\\My Ringtones\\mine.wma"},
  };
  EXPECT_EQ(Contents(*tones), expected);
  // Three tones have the indexes 0 to 2, so 3 is the first one past the end. It gives null and
  // does not throw.
  EXPECT_EQ(tones->GetItem(3), nullptr);

  // When the platform cannot list files, the caller still gets a collection, an empty one, and so
  // needs no null check before GetCount.
  sound_.FailFileList(true);
  const CollectionPtr none(manager_.GetAllRingtones());
  EXPECT_EQ(none->GetCount(), 0);
}

// The second PlayRingtone has to close and stop the first preview before it opens its own file.
// The platform's calls and the trace lines are recorded apart, so each order is checked by itself.
TEST_F(RingToneManagerTest, APreviewStopsTheOneBeforeAndTracesEachStep) {
  const RingTone first{BString(u"A Tone"), BString(u"\\Windows\\Rings\\A Tone.MP3")};
  const RingTone second{BString(u"b ring"), BString(u"\\Windows\\Rings\\b ring.wav")};
  manager_.PlayRingtone(first);
  manager_.PlayRingtone(second);
  manager_.StopPlayingRingtone();
  manager_.StopPlayingRingtone();  // nothing left to stop

  const std::vector<PlaybackCall> calls = sound_.PlaybackCalls();
  // Two previews with open, play, close and stop make eight calls. This has to be an ASSERT,
  // because calls[4] and expected[i] below rely on the size.
  ASSERT_EQ(calls.size(), 8u);
  // The platform picks the handles, so they are taken from the two SndOpen calls. The expected
  // list then demands that play and close use the handle of their own open.
  const sound::HSOUND one = calls[0].sound;
  const sound::HSOUND two = calls[4].sound;
  ASSERT_NE(one, 0u);
  ASSERT_NE(two, 0u);
  // Each row is call, path, handle and argument. SndStop carries no handle but the process scope,
  // which is why the handle is closed by a call of its own before it.
  const std::vector<std::tuple<std::string, std::u16string, sound::HSOUND, std::uint32_t>> expected = {
      {"SndOpen", u"\\Windows\\Rings\\A Tone.MP3", one, 0},
      {"SndPlayAsync", u"", one, 0},
      {"SndClose", u"", one, 0},
      {"SndStop", u"", 0, sound::SND_SCOPE_PROCESS},
      {"SndOpen", u"\\Windows\\Rings\\b ring.wav", two, 0},
      {"SndPlayAsync", u"", two, 0},
      {"SndClose", u"", two, 0},
      {"SndStop", u"", 0, sound::SND_SCOPE_PROCESS},
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::tie(calls[i].call, calls[i].path, calls[i].sound, calls[i].argument),
              std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i]),
                       std::get<3>(expected[i])));
  }
  // Fifteen lines: four for the first play, seven for the second, whose stop is traced after its
  // "Playing" line, three for the first stop, and a lone "Done" line for the stop that finds
  // nothing playing.
  const std::vector<std::string> traces = {
      "0|lumvikmain|Ringtones: Playing \\Windows\\Rings\\A Tone.MP3\n",
      "0|lumvikmain|Ringtones: SndOpen\n",
      "0|lumvikmain|Ringtones: SndPlayAsync\n",
      "0|lumvikmain|Ringtones: Done PlayRington\n",
      "0|lumvikmain|Ringtones: Playing \\Windows\\Rings\\b ring.wav\n",
      "0|lumvikmain|Ringtones: SndClose\n",
      "0|lumvikmain|Ringtones: SndStop\n",
      "0|lumvikmain|Ringtones: Done StopPlayingRingtone\n",
      "0|lumvikmain|Ringtones: SndOpen\n",
      "0|lumvikmain|Ringtones: SndPlayAsync\n",
      "0|lumvikmain|Ringtones: Done PlayRington\n",
      "0|lumvikmain|Ringtones: SndClose\n",
      "0|lumvikmain|Ringtones: SndStop\n",
      "0|lumvikmain|Ringtones: Done StopPlayingRingtone\n",
      "0|lumvikmain|Ringtones: Done StopPlayingRingtone\n",
  };
  EXPECT_EQ(Traces(), traces);
}

// An empty path and a missing file both end at SndOpen with the handle 0. The second attempt also
// shows that a failed open is not remembered as a preview, since no SndClose or SndStop comes
// between the two opens.
TEST_F(RingToneManagerTest, AFileThatCannotBeOpenedPlaysNothing) {
  manager_.PlayRingtone(RingTone{});
  manager_.PlayRingtone(RingTone{BString(u"gone"), BString(u"\\Windows\\Rings\\gone.wav")});
  const std::vector<PlaybackCall> calls = sound_.PlaybackCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].call, "SndOpen");
  EXPECT_EQ(calls[0].sound, 0u);
  EXPECT_EQ(calls[1].call, "SndOpen");  // no preview to stop, nothing to play
  // A failed open is traced like a successful one, and the "Done" line still follows; only the
  // SndPlayAsync line is absent.
  EXPECT_EQ(Traces(), (std::vector<std::string>{
                          "0|lumvikmain|Ringtones: Playing \n",
                          "0|lumvikmain|Ringtones: SndOpen\n",
                          "0|lumvikmain|Ringtones: Done PlayRington\n",
                          "0|lumvikmain|Ringtones: Playing \\Windows\\Rings\\gone.wav\n",
                          "0|lumvikmain|Ringtones: SndOpen\n",
                          "0|lumvikmain|Ringtones: Done PlayRington\n",
                      }));
}

TEST_F(RingToneManagerTest, TheCurrentRingToneIsThePlatformsSetting) {
  EXPECT_EQ(manager_.GetCurrentRingtone().FilePath.length(), 0);

  // Only the path reaches the platform. The name "ignored" is lost, and the name read back below,
  // "b ring", comes from the file name in the path.
  manager_.SetCurrentRingtone(RingTone{BString(u"ignored"), BString(u"\\Windows\\Rings\\b ring.wav")});
  ASSERT_EQ(sound_.SetCalls().size(), 1u);
  EXPECT_EQ(sound_.SetCalls()[0].event, sound::SND_EVENT_RINGTONELINE1);
  EXPECT_EQ(sound_.SetCalls()[0].type, sound::SND_SOUNDTYPE_FILE);
  const RingTone current = manager_.GetCurrentRingtone();
  EXPECT_EQ(current.FilePath.view(), u"\\Windows\\Rings\\b ring.wav");
  EXPECT_EQ(current.DisplayName.view(), u"b ring");
  // The status value reads the same setting, so a change made through the manager is visible to
  // users of MachineStatus as well.
  EXPECT_EQ(Lumvik::Services::MachineStatus().CurrentRingtonePath.GetValue().view(), current.FilePath.view());

  // A path the platform's record cannot hold changes nothing.
  const std::u16string tooLong = u"\\" + std::u16string(259, u'x');
  EXPECT_THROW(manager_.SetCurrentRingtone(RingTone{BString(), BString(tooLong.c_str())}), std::invalid_argument);
  // The count is still one: the length is checked before the platform is called, so the earlier
  // setting survives.
  EXPECT_EQ(sound_.SetCalls().size(), 1u);
  // The limit from its other side: a backslash and 258 characters make 259, which is accepted and
  // read back whole, while the 260 above throw.
  const std::u16string longest = u"\\" + std::u16string(258, u'x');
  manager_.SetCurrentRingtone(RingTone{BString(), BString(longest.c_str())});
  EXPECT_EQ(manager_.GetCurrentRingtone().FilePath.view(), longest);

  // A failing read gives an empty ring tone, neither an exception nor the long path that was set
  // just before.
  sound_.FailReads(true);
  const RingTone unknown = manager_.GetCurrentRingtone();
  EXPECT_EQ(unknown.FilePath.length(), 0);
  EXPECT_EQ(unknown.DisplayName.length(), 0);
  EXPECT_TRUE(log_.Has("0|lumvikmain|Ringtones: GetCurrentRingtone\n"));
  EXPECT_TRUE(log_.Has("0|lumvikmain|Ringtones: SetCurrentRingtone\n"));
}

TEST_F(RingToneManagerTest, ADecoderIsKeptLoadedAndAPreviewEndsWithTheManager) {
  // The one use is that of the fixture's manager_. The library's name is matched without regard to
  // case, as the two spellings in this test show.
  EXPECT_EQ(libraries_.LoadedUses(u"wma9prodecoder.DLL"), 1);
  {
    RingToneManager another(nullptr);
    EXPECT_EQ(libraries_.LoadedUses(u"WMA9ProDecoder.dll"), 2);
    another.PlayRingtone(RingTone{BString(), BString(u"\\windows\\rings\\MINE.wma")});  // wrong folder
    // The file on disk is mine.wma in "My Documents/My Ringtones", so this open succeeds only
    // because paths are matched without regard to case. The preview is still playing when the
    // scope ends.
    another.PlayRingtone(RingTone{BString(), BString(u"\\my documents\\my ringtones\\MINE.WMA")});
  }
  EXPECT_EQ(libraries_.LoadedUses(u"WMA9ProDecoder.dll"), 1);
  const std::vector<PlaybackCall> calls = sound_.PlaybackCalls();
  // The failed open, then open and play, then the close and stop made by the manager's destructor,
  // as nothing in the block stops the preview.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1].call, "SndOpen");
  EXPECT_EQ(calls[2].call, "SndPlayAsync");
  EXPECT_EQ(calls[3].call, "SndClose");
  EXPECT_EQ(calls[4].call, "SndStop");
  EXPECT_TRUE(log_.Records().empty());  // that manager traces nowhere

  // A decoder that cannot be loaded is no error for the manager: it is constructed all the same
  // and lists all three tones.
  libraries_.FailLoads(true);
  RingToneManager withoutDecoder(nullptr);
  const CollectionPtr tones(withoutDecoder.GetAllRingtones());
  EXPECT_EQ(tones->GetCount(), 3);
}

}  // namespace
