/*
 * Loads shell icons through the one shared worker and checks what reaches the caller: a test hands
 * a path to a loader, pumps the test thread's dispatcher until the completion fires, then looks at
 * the image, the number of shell requests and the size of the cache. Icons come from a table the
 * tests fill, and cache entries age by a manual clock instead of real waiting. Worker, cache and
 * icon table are shared by the tests, so the fixture resets them before starting the worker and
 * again after stopping it. The rendering test calls the renderer directly and needs none of this.
 */
#include <gtest/gtest.h>

#include "platform/clock/clock.h"
#include "platform/shell/test_control.h"
#include "services/launcher/icons/async_icon_loader.h"
#include "services/launcher/icons/icon_loader_worker.h"
#include "services/launcher/icons/icon_renderer.h"
#include "tests/services/io/tasks_fixture.h"

namespace {

using namespace Qor::Services::Launcher;
using launcher_test::Held;
using launcher_test::OnCompleteRecord;

shell::FileIcon SolidIcon(std::uint32_t colour, std::uint32_t side = 32) {
  return {side, side, std::vector<std::uint32_t>(side * side, colour), std::vector<std::uint32_t>(side * side, 0)};
}

class IconLoaderTest : public launcher_test::PictureRootTest {
 protected:
  void SetUp() override {
    PictureRootTest::SetUp();
    shell::testing::ResetFileIcons();
    worker.SetIdleWake(IconLoaderWorker::kIdleWake);
    worker.Start();
  }
  void TearDown() override {
    worker.Stop();  // also empties the cache for the next test
    // With the worker stopped, no new completion can be posted, so this leaves the queue empty for
    // the next test.
    ui.RunPending();
    shell::testing::ResetFileIcons();
    PictureRootTest::TearDown();
  }

  // The signal keeps the address of record, so a Loader must stay where it was built. Held cannot
  // be copied, which makes Loader uncopyable too.
  struct Loader {
    Loader() { loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete); }
    Held<AsyncIconLoader> loader;
    OnCompleteRecord record;
  };

  // Asks for the icon of `path` and runs until the completion; its bool, or nothing when it never fired.
  std::optional<bool> LoadIcon(Loader& l, const std::u16string& path) {
    // Completions are counted relative to the start of the call, so one loader can serve many
    // requests in a test.
    const int before = l.record.count;
    EXPECT_TRUE(l.loader->BeginLoadIcon(BString(path.c_str())));
    if (!ui.RunUntil([&] { return l.record.count == before + 1; })) return std::nullopt;
    EXPECT_TRUE(l.record.onUiThread);
    return l.record.lastResult;
  }

  // Gives a distinct path for n below 676 (26 x 26): 0 becomes programAa.exe, 27 programBb.exe and
  // 50 programYb.exe.
  static std::u16string PathOf(int n) {
    return u"\\Windows\\program" + std::u16string(1, u'A' + n % 26) + std::u16string(1, u'a' + n / 26) + u".exe";
  }

  IconLoaderWorker& worker = IconLoaderWorker::Instance();
  // As a member it exists before SetUp starts the worker and is destroyed after TearDown has
  // stopped it.
  sysclock::ManualClock clock;
};

TEST(IconRendering, MaskBecomesAlpha) {
  // One set bit among the low 24 makes the pixel fully transparent. The top byte is ignored, so
  // 0xFF000000 still gives 255.
  struct Case {
    std::uint32_t mask;
    std::uint8_t alpha;
  } cases[] = {{0x000000, 255}, {0xFFFFFF, 0}, {0x000001, 0}, {0x010000, 0}, {0xFF000000, 255}};
  for (const Case& c : cases) EXPECT_EQ(AlphaOfMask(c.mask), c.alpha) << std::hex << c.mask;

  shell::FileIcon icon{2, 1, {0x112233, 0x445566}, {0, 0xFFFFFF}};
  IconRenderer renderer;
  const auto image = renderer.Render(icon);
  ASSERT_TRUE(image);
  // 0x112233 is written as the bytes 11 22 33, followed by alpha. The masked second pixel keeps
  // its colour and only its alpha becomes 0.
  const std::vector<std::uint8_t> rgba{0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 0};
  EXPECT_EQ(image->GetPixels(), rgba);
  // One mask value is now left for two pixels, and the renderer refuses the icon instead of
  // reading past the end.
  icon.mask.pop_back();
  EXPECT_FALSE(renderer.Render(icon));
}

TEST_F(IconLoaderTest, AnIconArrivesOnTheUiThreadAndARepeatedPathComesFromTheCache) {
  shell::testing::SetFileIcon(u"\\Windows\\a.exe", SolidIcon(0x3070E0));
  Loader l;
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\a.exe"), true);
  ASSERT_NE(l.loader->GetImage(), nullptr);
  EXPECT_EQ(l.loader->GetImage()->GetWidth(), 32u);
  EXPECT_EQ(l.record.lastTask, l.loader.get());
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\a.exe"), true);
  EXPECT_EQ(shell::testing::FileIconRequests(), 1);
  EXPECT_EQ(worker.CachedIcons(), 1u);
}

TEST_F(IconLoaderTest, APathWithoutAnIconLeavesTheImageAsItWas) {
  Loader fresh, holding;
  EXPECT_EQ(LoadIcon(fresh, u"\\Windows\\missing.exe"), false);
  EXPECT_EQ(fresh.loader->GetImage(), nullptr);
  shell::testing::SetFileIcon(u"\\Windows\\a.exe", SolidIcon(0x3070E0));
  ASSERT_EQ(LoadIcon(holding, u"\\Windows\\a.exe"), true);
  const molvo::Image* icon = holding.loader->GetImage();
  // The completion's bool says whether the loader holds an image afterwards, not whether this path
  // had one: the earlier icon stays, so the answer is true.
  EXPECT_EQ(LoadIcon(holding, u"\\Windows\\missing.exe"), true);
  EXPECT_EQ(holding.loader->GetImage(), icon);
  EXPECT_EQ(worker.CachedIcons(), 1u);  // nothing cached for the missing path
}

TEST_F(IconLoaderTest, AFailedRenderingIsCached) {
  // The shell does answer here, but with no pixels for a 32 x 32 icon, so rendering fails. That
  // failure is remembered and the second load asks the shell nothing, unlike a path for which the
  // shell has no icon.
  shell::testing::SetFileIcon(u"\\Windows\\bad.exe", shell::FileIcon{32, 32, {}, {}});
  Loader l;
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\bad.exe"), false);
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\bad.exe"), false);
  EXPECT_EQ(shell::testing::FileIconRequests(), 1);
}

TEST_F(IconLoaderTest, TheFiftyFirstIconEvictsTheLeastRecentlyUsed) {
  for (int n = 0; n <= 50; ++n) shell::testing::SetFileIcon(PathOf(n), SolidIcon(0x102030 + n));
  Loader l;
  for (int n = 0; n < 50; ++n) {
    ASSERT_EQ(LoadIcon(l, PathOf(n)), true);
    // Separates the uses in time, so that the oldest is unambiguous: path n is used at 10 x n ms,
    // path 0 again at 500 ms and path 50 at 510 ms. Path 1, last used at 10 ms, is the one to go.
    clock.Advance(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(LoadIcon(l, PathOf(0)), true);  // path 0 used again: path 1 is now the oldest
  clock.Advance(std::chrono::milliseconds(10));
  ASSERT_EQ(LoadIcon(l, PathOf(50)), true);
  EXPECT_EQ(shell::testing::FileIconRequests(), 51);
  ASSERT_EQ(LoadIcon(l, PathOf(0)), true);
  // The worker evicts after posting a completion, so the count is read once
  // the next request (a cache hit) has completed.
  EXPECT_EQ(worker.CachedIcons(), 50u);
  EXPECT_EQ(shell::testing::FileIconRequests(), 51);
  // Path 1 was evicted, so it costs the 52nd request, while path 0 was served from the cache both
  // times.
  ASSERT_EQ(LoadIcon(l, PathOf(1)), true);
  EXPECT_EQ(shell::testing::FileIconRequests(), 52);
}

TEST_F(IconLoaderTest, IdleEntriesExpireWhenTheWaitTimesOut) {
  shell::testing::SetFileIcon(u"\\Windows\\old.exe", SolidIcon(1));
  shell::testing::SetFileIcon(u"\\Windows\\new.exe", SolidIcon(2));
  Loader l;
  ASSERT_EQ(LoadIcon(l, u"\\Windows\\old.exe"), true);
  clock.Advance(std::chrono::seconds(61));
  ASSERT_EQ(LoadIcon(l, u"\\Windows\\new.exe"), true);
  clock.Advance(std::chrono::seconds(60));  // old: 121 s idle, new: 60 s
  // A short wait makes the worker time out and sweep soon. The clock stands still meanwhile, so
  // new.exe stays at 60 s however long the test runs.
  worker.SetIdleWake(std::chrono::milliseconds(5));
  ASSERT_TRUE(ui.RunUntil([&] { return worker.CachedIcons() == 1; }));
  worker.SetIdleWake(IconLoaderWorker::kIdleWake);
  ASSERT_EQ(LoadIcon(l, u"\\Windows\\new.exe"), true);
  EXPECT_EQ(shell::testing::FileIconRequests(), 2);
  ASSERT_EQ(LoadIcon(l, u"\\Windows\\old.exe"), true);
  EXPECT_EQ(shell::testing::FileIconRequests(), 3);
}

TEST_F(IconLoaderTest, ALoaderReleasedBeforeItsIconIsDeletedWithoutAnEvent) {
  shell::testing::SetFileIcon(u"\\Windows\\a.exe", SolidIcon(1));
  OnCompleteRecord record;
  auto* loader = new AsyncIconLoader;
  IntrusiveAddRef(loader);
  loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  worker.Stop();  // keep the request queued while the script lets go
  loader->BeginLoadIcon(BString(u"\\Windows\\a.exe"));
  IntrusiveRelease(loader);
  // Its request is queued behind the released loader's. Once the sentinel completes, the earlier
  // request has been dealt with, so a count of 0 means no event rather than one still to come.
  Loader sentinel;
  sentinel.loader->BeginLoadIcon(BString(u"\\Windows\\a.exe"));
  worker.Start();
  ASSERT_TRUE(ui.RunUntil([&] { return sentinel.record.count == 1; }));
  EXPECT_EQ(record.count, 0);
}

TEST_F(IconLoaderTest, EveryExistingFileHasTheShellsGenericIcon) {
  std::filesystem::create_directories(root_ / "Windows");
  // No icon is registered for this path; the file's existence alone is enough, and its content is
  // not a real program.
  imaging_test::WriteFile(root_ / "Windows" / "calc.exe", {1});
  Loader l;
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\calc.exe"), true);
  EXPECT_EQ(LoadIcon(l, u"\\Windows"), true);
  EXPECT_EQ(LoadIcon(l, u"\\Windows\\none.exe"), true);  // keeps the folder's icon
  Loader fresh;
  EXPECT_EQ(LoadIcon(fresh, u"\\Windows\\none.exe"), false);
}

}  // namespace
