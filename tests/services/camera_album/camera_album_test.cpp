/*
 * Tests the camera album against a fake indexer, which writes the media list and signals changes
 * through registry values. The album reads the list in Init, watches the value that belongs to its
 * mode, and on a change reloads the list and fires OnDBUpdate. The event arrives through the UI
 * dispatcher, so a test has to run ui_ before it can see an update. Started programs are checked
 * from the recorded launches, and the debug output is compared line by line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/clock/clock.h"
#include "platform/debug/debug_output.h"
#include "platform/process/test_control.h"
#include "platform/text/utf.h"
#include "platform/video_thumbnail/test_control.h"
#include "services/camera_album/camera_album.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/services/camera_album/album_log_lines.h"
#include "tests/support/fake_indexer.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"
#include "tests/support/window_test_support.h"

namespace Lumvik::Services::CameraAlbum {
namespace {

// Receives OnDBUpdate. The count shows whether one change fired once or more often, and last keeps
// the value passed.
struct UpdateCounter {
  void OnUpdate(std::int32_t value) {
    ++count;
    last = value;
  }
  int count = 0;
  std::int32_t last = 0;
};

// Provides two real 64x48 photos for the lists to name. The launch record is reset on both sides
// of a test because tests compare its exact length. ui_ and indexer_ are fixture members, so they
// outlive the albums created in the test bodies.
class CameraAlbumTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    process::testing::Reset();
    std::filesystem::create_directories(root_ / "DCIM");
    for (const char* name : {"a.jpg", "b.jpg"}) {
      imaging_test::WriteFile(root_ / "DCIM" / name,
                              imaging_test::Encoded(imaging::codecs::Container::Jpeg, imaging_test::Gradient(64, 48)));
    }
  }
  void TearDown() override {
    video::testing::FailNextGrabs(0);
    process::testing::Reset();
    RegistryFixture::TearDown();
  }

  MainDispatcher ui_;
  FakeIndexer indexer_;
};

TEST_F(CameraAlbumTest, AnswersAboutTheEntriesAndNeutrallyOutOfRange) {
  // After the path come the properties 0, 1 and 2, separated by colons. The second line names a
  // file that does not exist, so only one entry is kept.
  indexer_.WriteList(u"\\DCIM\\a.jpg:1:2:title\n\\DCIM\\missing.jpg:0:0:x\n");
  QorCameraAlbum album;
  EXPECT_EQ(album.GetImageCount(), 0);
  EXPECT_EQ(album.GetEnableSlideshow(), 1);  // before any load
  ASSERT_TRUE(album.Init(0));
  ASSERT_EQ(album.GetImageCount(), 1);
  EXPECT_EQ(album.GetImageFilePath(0), BString(u"\\DCIM\\a.jpg"));
  EXPECT_EQ(album.GetImageFileType(0), 0);
  EXPECT_EQ(album.GetItemPropertyAsInt(0, 0), 1);
  EXPECT_EQ(album.GetItemPropertyAsInt(1, 0), 2);
  EXPECT_EQ(album.GetItemPropertyAsString(2, 0), BString(u"title"));
  EXPECT_FALSE(album.IsItemPlayable(0));
  // Out of range means a bad index or a property asked for as the wrong kind: property 2 is text
  // and gives 0 as a number, and property 0 is a number and gives an empty string.
  EXPECT_EQ(album.GetImageFileType(-1), -1);
  EXPECT_EQ(album.GetItemPropertyAsInt(2, 0), 0);
  EXPECT_EQ(album.GetItemPropertyAsString(0, 0), BString());
  EXPECT_EQ(album.GetImageFilePath(5), BString());
  EXPECT_FALSE(album.IsItemPlayable(1));
}

TEST_F(CameraAlbumTest, OneChangeOfTheWatchedValueReloadsOnceAndFires) {
  indexer_.WriteList(u"\\DCIM\\a.jpg\n");
  QorCameraAlbum album;
  UpdateCounter updates;
  album.OnDBUpdate.ConnectMember(&updates, &UpdateCounter::OnUpdate);
  ASSERT_TRUE(album.Init(0));
  ASSERT_EQ(album.GetImageCount(), 1);
  indexer_.Publish(u"\\DCIM\\a.jpg\n\\DCIM\\b.jpg\n");
  ASSERT_TRUE(ui_.RunUntil([&] { return updates.count == 1; }));
  EXPECT_EQ(updates.last, 1);
  EXPECT_EQ(album.GetImageCount(), 2);
  // A second event could still be on its way when the first is seen. Waiting for the earlier
  // notifications and then running the queue lets it arrive, so that a count of 1 means something.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(updates.count, 1);
  // The indexer's own value is not watched in this mode.
  indexer_.Bump(u"pt_update");
  // The same wait is needed here, since an event that must not come can only be ruled out after
  // the notifications are through.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  EXPECT_EQ(updates.count, 1);
}

// A list the indexer publishes while the album starts is not missed: its
// signal is watched before the list is read.
TEST_F(CameraAlbumTest, AListPublishedWhileTheAlbumStartsIsRead) {
  indexer_.WriteList(u"\\DCIM\\a.jpg\n");
  QorCameraAlbum album;
  winreg::testing::WatchControl watches;
  // Publishes the longer list at the moment Init sets its watch. Reading the list before that
  // point would give one entry, and since ui_ is not run here, no later reload could make up for
  // it.
  watches.BeforeNext([this] { indexer_.Publish(u"\\DCIM\\a.jpg\n\\DCIM\\b.jpg\n"); });
  ASSERT_TRUE(album.Init(0));
  EXPECT_EQ(album.GetImageCount(), 2);
}

TEST_F(CameraAlbumTest, AListLockedPastTheWaitOrMissingKeepsTheOldOne) {
  indexer_.WriteList(u"\\DCIM\\a.jpg\n");
  MediaListFile file;
  ASSERT_TRUE(file.Load(std::chrono::milliseconds(100)));
  // Each handle holds the lock file on its own, as another process would.
  indexer_.Hold();
  // The lock is held for longer than the 100 ms wait, so the load gives up; once it is released,
  // the same object loads again.
  EXPECT_FALSE(file.Load(std::chrono::milliseconds(100)));
  indexer_.Release();
  EXPECT_TRUE(file.Load(std::chrono::milliseconds(100)));

  QorCameraAlbum album;
  UpdateCounter updates;
  album.OnDBUpdate.ConnectMember(&updates, &UpdateCounter::OnUpdate);
  ASSERT_TRUE(album.Init(0));
  // With the list gone, the signal leads to a reload that fails, and the entry read by Init must
  // stay.
  std::filesystem::remove(FakeIndexer::ListFile());
  indexer_.Bump();
  ASSERT_TRUE(ui_.RunUntil([&] { return updates.count == 1; }));  // fired after the failed reload too
  EXPECT_EQ(album.GetImageCount(), 1);
}

// Mode 1 watches "tickcount" and starts QorAlbum.exe with two arguments; mode 2 watches
// "pt_update" and starts Pictrove.exe with none. Each album lives in its own block, so it is gone
// before the next one starts.
TEST_F(CameraAlbumTest, InitStartsAndWatchesByMode) {
  indexer_.WriteList(u"\\DCIM\\a.jpg\n");
  {
    QorCameraAlbum album;
    EXPECT_TRUE(album.Init(1));
    UpdateCounter updates;
    album.OnDBUpdate.ConnectMember(&updates, &UpdateCounter::OnUpdate);
    indexer_.Bump(u"tickcount");
    ASSERT_TRUE(ui_.RunUntil([&] { return updates.count == 1; }));
  }
  {
    QorCameraAlbum album;
    EXPECT_TRUE(album.Init(2));
    UpdateCounter updates;
    album.OnDBUpdate.ConnectMember(&updates, &UpdateCounter::OnUpdate);
    indexer_.Bump(u"pt_update");
    ASSERT_TRUE(ui_.RunUntil([&] { return updates.count == 1; }));
  }
  QorCameraAlbum other;
  EXPECT_FALSE(other.Init(7));
  EXPECT_EQ(other.GetImageCount(), 1);  // the list is loaded all the same
  // Three Init calls but two launches: the unknown mode starts nothing.
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "\\windows\\QorAlbum.exe");
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"-mode:gizmo", "-show:mini"}));
  EXPECT_EQ(launches[1].program, "\\windows\\Pictrove.exe");
  EXPECT_TRUE(launches[1].arguments.empty());
}

TEST_F(CameraAlbumTest, CreateProcessHandsTheArgumentsOverAsTheyStand) {
  QorCameraAlbum album;
  // A shell would split at the space and at the semicolon. Both arguments must arrive whole, as
  // two separate strings.
  album.CreateProcess(u"\\windows\\viewer.exe", {u"a b", u"c;rm -rf x"});
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"a b", "c;rm -rf x"}));
  EXPECT_EQ(launches[0].creationFlags, process::CREATE_NEW_CONSOLE);
}

TEST_F(CameraAlbumTest, RandomNumbersStayInTheirRange) {
  QorCameraAlbum album;
  EXPECT_EQ(album.GetRandom(1, 1), 1);
  EXPECT_EQ(album.GetRandom(5, 4), 5);  // an empty range answers its lower end instead of dividing by zero
  // Both bounds belong to the range, so seven values are possible; 200 draws make a value outside
  // it likely to show up.
  for (int i = 0; i < 200; ++i) {
    const std::int32_t value = album.GetRandom(-3, 3);
    EXPECT_GE(value, -3);
    EXPECT_LE(value, 3);
  }
  // The full range holds 4294967296 values, one more than 32 bits can count. Any result is valid,
  // so the call only has to return.
  album.GetRandom(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

TEST_F(CameraAlbumTest, CameraIsEnabledByItsSensorSetting) {
  QorCameraAlbum album;
  // No sensor type has been set yet, which counts as no camera.
  EXPECT_FALSE(album.IsCameraEnabled());
  ASSERT_TRUE(wintypes::Succeeded(
      winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, u"\\Drivers\\BuiltIn\\Camera", u"SensorType", 2)));
  EXPECT_TRUE(album.IsCameraEnabled());
}

TEST_F(CameraAlbumTest, AFailedThumbnailDropsItsEntryAndShowsTheNext) {
  imaging_test::WriteFile(root_ / "DCIM" / "broken.mp4", {1, 2, 3});
  indexer_.WriteList(u"\\DCIM\\broken.mp4\n\\DCIM\\b.jpg\n");
  QorCameraAlbum album;
  ASSERT_TRUE(album.Init(0));
  ASSERT_EQ(album.GetImageCount(), 2);
  // The three bytes of broken.mp4 give no picture, so its entry is removed, b.jpg moves up to
  // index 0 and is shown by the same call.
  molvo::Image* image = album.GetThumbnailImage(0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 256u);
  EXPECT_EQ(album.GetImageCount(), 1);
  EXPECT_EQ(album.GetImageFilePath(0), BString(u"\\DCIM\\b.jpg"));
  // The size of the photo itself, not of its 256-pixel thumbnail.
  EXPECT_EQ(album.GetActualWidth(), 64);
  EXPECT_EQ(album.GetActualHeight(), 48);
  // The same image every time; past the end it is emptied.
  EXPECT_EQ(album.GetThumbnailImage(1), image);
  EXPECT_EQ(image->GetWidth(), 0u);
  EXPECT_EQ(album.LoadImageFromFile(u"\\DCIM\\a.jpg"), image);
  EXPECT_EQ(image->GetWidth(), 256u);
  EXPECT_EQ(album.GetVideoThumbnail(u"\\DCIM\\broken.mp4"), image);
  EXPECT_EQ(image->GetWidth(), 0u);
}

// The album's own debug lines, compared whole: construction, a thumbnail that
// fails before the next one shows, an index past the end, and a message cut
// to 255 units.
TEST_F(CameraAlbumTest, DebugLines) {
  imaging_test::WriteFile(root_ / "DCIM" / "broken.mp4", {1, 2, 3});
  indexer_.WriteList(u"\\DCIM\\broken.mp4\n\\DCIM\\b.jpg\n");
  // Starts before the album is built, so that the constructors' lines are captured.
  debugout::DebugOutputCapture output;
  QorCameraAlbum album;
  EXPECT_EQ(album_test::AlbumLines(output.Text()),
            (std::vector<std::string>{"CQorAlbumModule::CQorAlbumModule",
                                      "Lumvik::Services::CameraAlbum::QorCameraAlbum::QorCameraAlbum"}));
  ASSERT_TRUE(album.Init(0));
  // Long enough to force the cut. The text before the program name takes 62 units, so 193 of the
  // 300 letters remain and the argument is lost. The 255 units are counted without the time stamp
  // and the "Album Gizmo: " prefix.
  const std::string program(300, 'p');
  // The cases build on each other: the first drops the broken entry, so one entry is left when the
  // second asks for index 5.
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<std::string> lines;
  } cases[] = {
      {"a failing entry, then the next",
       [&] { album.GetThumbnailImage(0); },
       {"Lumvik::Services::CameraAlbum::QorCameraAlbum::GetThumbnailImage(0)",
        "CQorVideoThumnail::GrabThumbnail(\\DCIM\\broken.mp4)", "Init CLSID_GetThumbnail.",
        "IGetThumbnail::get_Thumbnail  HRESULT = 2147500037  hBitmap = 0", "ERROR .\\QorVideoThumnail.cpp 70",
        "ERROR \\DCIM\\broken.mp4 .\\QorAlbumModule.cpp 503", "ERROR \\DCIM\\broken.mp4 .\\CameraAlbum.cpp 299",
        "ERROR \\DCIM\\broken.mp4 .\\CameraAlbum.cpp 328"}},
      {"past the end",
       [&] { album.GetThumbnailImage(5); },
       {"Lumvik::Services::CameraAlbum::QorCameraAlbum::GetThumbnailImage(5)", "ERROR 5 .\\CameraAlbum.cpp 281",
        "ERROR 1 .\\CameraAlbum.cpp 282"}},
      {"a long message",
       [&] { album.CreateProcess(text::Utf8ToUtf16(program), {u"-x"}); },
       {("Lumvik::Services::CameraAlbum::QorCameraAlbum::CreateProcessW(" + program + ",-x)").substr(0, 255)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    output.Clear();
    c.call();
    EXPECT_EQ(album_test::AlbumLines(output.Text()), c.lines);
  }
}

TEST_F(CameraAlbumTest, TickCountsAreMeasuredFromTheBase) {
  sysclock::ManualClock clock(5000);
  QorCameraAlbum album;
  album.StartTickCount();
  clock.Advance(std::chrono::milliseconds(1234));
  // The clock starts at 5000, which StartTickCount takes as the base: 5000 + 1234 = 6234, and the
  // difference to the base is 1234.
  EXPECT_EQ(album.GetTickCount(), 6234u);
  EXPECT_EQ(album.TickCountDelta(), 1234u);
}

}  // namespace
}  // namespace Lumvik::Services::CameraAlbum
