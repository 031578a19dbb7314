/*
 * Checks picture loading through one shared pool: a loader queues a request, the pool decodes it
 * off the UI thread, and the picture reaches the loader in a completion run by the UI loop. A
 * request has an id and holds a reference to its loader until it ends; after a failure or a cancel
 * OnComplete stays silent, so tests watch the reference count instead. Starting the pool early or
 * late decides whether a request runs or stays pending. Further checks cover the choice of decoder
 * and the fitting of pictures to texture sizes.
 */
#include <gtest/gtest.h>

#include "molvo_base/test_control.h"
#include "services/io/async_image_loader.h"
#include "services/io/image_loader_pool.h"
#include "tests/services/io/tasks_fixture.h"

namespace {

using namespace Lumvik::IO;
using launcher_test::Held;
using launcher_test::OnCompleteRecord;

class ImageLoaderTest : public launcher_test::PictureRootTest {
 protected:
  // The pool outlives the test, so it is stopped here. The last pump comes after that, to run
  // completions already posted while the base fixture's ui still exists.
  ~ImageLoaderTest() override {
    pool.Stop();
    ui.RunPending();
  }

  struct Loader {
    Loader() { loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete); }
    Held<AsyncImageLoader> loader;
    OnCompleteRecord record;
  };

  // Loads `path` through the started pool and runs until its completion; false when it never fired.
  bool Load(Loader& l, const std::u16string& path, bool rescale = false, bool resize = false) {
    pool.Start();
    // Counting from the present value lets one loader be loaded several times in a test.
    const int before = l.record.count;
    if (!l.loader->BeginLoadFile(BString(path.c_str()), rescale, resize)) return false;
    return ui.RunUntil([&] { return l.record.count == before + 1; });
  }

  // Runs until the pool has let go of the loader (its request ended, with or without a completion).
  bool Released(Loader& l) {
    // IsLive(0) is false, so a loader whose id has gone back to zero passes the second condition
    // too.
    return ui.RunUntil([&] { return l.loader->ReferenceCount() == 1 && !pool.IsLive(l.loader->GetRequestId()); });
  }

  // The same instance serves each test in the process, so a started or stopped state carries over
  // until something changes it.
  ImageLoaderPool& pool = ImageLoaderPool::Instance();
};

TEST_F(ImageLoaderTest, IdsRiseAcrossLoadersAndALiveRequestRefusesAnother) {
  const std::u16string picture = Picture("a.png", 20, 10);
  Loader first, second;
  ASSERT_TRUE(first.loader->BeginLoadFile(BString(picture.c_str()), false, false));  // pool not started: pending
  ASSERT_TRUE(second.loader->BeginLoadFile(BString(picture.c_str()), false, false));
  const std::uint64_t id = first.loader->GetRequestId();
  EXPECT_GT(id, 0u);
  // Ids come from one sequence shared by the loaders, so two requests in a row differ by one.
  EXPECT_EQ(second.loader->GetRequestId(), id + 1);
  EXPECT_TRUE(pool.IsLive(id));
  // The refusal leaves the first request and its id untouched, even though the options differ.
  EXPECT_FALSE(first.loader->BeginLoadFile(BString(picture.c_str()), true, false));
  EXPECT_EQ(first.loader->GetRequestId(), id);
  EXPECT_FALSE(pool.IsLive(0));

  pool.Start();
  ASSERT_TRUE(ui.RunUntil([&] { return first.record.count == 1 && second.record.count == 1; }));
  EXPECT_TRUE(first.record.onUiThread);
  EXPECT_TRUE(first.record.lastResult);
  EXPECT_EQ(first.record.lastTask, first.loader.get());
  EXPECT_EQ(first.loader->GetImage().GetWidth(), 20u);
  EXPECT_TRUE(Load(first, picture));  // accepted again once completed
  // Completion sets the id back to zero, the value of a loader without a request.
  EXPECT_EQ(first.loader->GetRequestId(), 0u);
}

TEST_F(ImageLoaderTest, EmptyPathIsRefused) {
  Loader l;
  EXPECT_FALSE(l.loader->BeginLoadFile(BString(), false, false));
  EXPECT_EQ(l.loader->GetRequestId(), 0u);
}

TEST_F(ImageLoaderTest, CancelledRequestCompletesSilently) {
  const std::u16string picture = Picture("a.png", 20, 10);
  Loader cancelled, later;
  ASSERT_TRUE(cancelled.loader->BeginLoadFile(BString(picture.c_str()), false, false));
  // The pool is started only inside Load below, so the request is cancelled while still pending.
  pool.Cancel(cancelled.loader->GetRequestId());
  EXPECT_FALSE(pool.IsLive(cancelled.loader->GetRequestId()));
  ASSERT_TRUE(Load(later, picture));  // queued after the cancelled one
  ASSERT_TRUE(Released(cancelled));
  EXPECT_EQ(cancelled.record.count, 0);
  EXPECT_EQ(cancelled.loader->GetImage().GetWidth(), 0u);
}

TEST_F(ImageLoaderTest, FailedLoadFiresNothingAndTheLoaderLoadsAgain) {
  std::filesystem::create_directories(root_ / "pictures");
  imaging_test::WriteFile(root_ / "pictures" / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  Loader l;
  pool.Start();
  // One path has no file and the other a file that cannot be decoded. Both must end with the
  // loader released, which is the only sign of the end as no completion fires.
  for (const char16_t* path : {u"\\pictures\\missing.png", u"\\pictures\\broken.png"}) {
    ASSERT_TRUE(l.loader->BeginLoadFile(BString(path), false, false));
    ASSERT_TRUE(Released(l));
  }
  EXPECT_EQ(l.record.count, 0);
  EXPECT_TRUE(Load(l, Picture("good.png", 30, 20)));
  EXPECT_EQ(l.record.count, 1);
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 30u);
}

TEST(PictureDecoders, LargeOrImagingFactoryLoadsGoThroughTheImagingFactory) {
  // One side of 512 is enough for the imaging factory: 512x10 goes there, while 511x511 stays with
  // the engine unless the flag is set.
  struct Case {
    std::uint32_t width, height;
    bool useImagingFactory;
    PictureDecoder expected;
  } cases[] = {
      {640, 480, false, PictureDecoder::ImagingFactory}, {511, 511, false, PictureDecoder::Engine},
      {512, 10, false, PictureDecoder::ImagingFactory},  {10, 512, false, PictureDecoder::ImagingFactory},
      {511, 511, true, PictureDecoder::ImagingFactory},  {0, 0, false, PictureDecoder::Engine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(ChoosePictureDecoder(c.width, c.height, c.useImagingFactory), c.expected);
  }
}

TEST_F(ImageLoaderTest, LargePicturesArriveAtMost512AndSmallOnesWhole) {
  Loader l;
  ASSERT_TRUE(Load(l, Picture("large.png", 640, 480)));
  // The longer side is brought down to 512 and the other follows: 512 / 640 = 0.8, and 480 * 0.8 =
  // 384.
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 512u);
  EXPECT_EQ(l.loader->GetImage().GetHeight(), 384u);
  ASSERT_TRUE(Load(l, Picture("small.png", 511, 511)));
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 511u);
}

TEST_F(ImageLoaderTest, ResizePadsAndNotesTheCoveredPartRescaleStretches) {
  const std::u16string picture = Picture("wide.png", 200, 100);
  Loader l;
  ASSERT_TRUE(Load(l, picture, true, true));  // both: resize only
  // Each side grows to the next power of two, 200 to 256 and 100 to 128. The picture covers 200 /
  // 256 = 100 / 128 = 0.78125 of the texture, stored as 0.78125 * 65536 = 51200.
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 256u);
  EXPECT_EQ(l.loader->GetImage().GetHeight(), 128u);
  EXPECT_EQ(l.loader->GetTextureCoords(), (TextureCoords{0, 0, 51200, 51200}));  // 0.78125

  molvo::testing::FailNextTextureResize();
  ASSERT_TRUE(Load(l, picture, false, true));  // padding fails: stretched instead
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 256u);
  // The load before left 51200 here, so the default value also shows that the coordinates do not
  // carry over from one load to the next.
  EXPECT_EQ(l.loader->GetTextureCoords(), TextureCoords{});

  ASSERT_TRUE(Load(l, picture, true, false));
  EXPECT_EQ(l.loader->GetImage().GetHeight(), 128u);
  EXPECT_EQ(l.loader->GetTextureCoords(), TextureCoords{});
}

// The decoded picture reaches the loader only in the completion on the UI thread.
TEST_F(ImageLoaderTest, TheImageChangesOnlyInTheCompletion) {
  Loader l;
  pool.Start();
  ASSERT_TRUE(l.loader->BeginLoadFile(BString(Picture("a.png", 40, 30).c_str()), false, false));
  ASSERT_TRUE(ui.WaitForPost());
  // The decoding is done and its completion queued, yet the loader still has no picture, which
  // shows as width zero.
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 0u);
  ui.RunPending();
  EXPECT_EQ(l.record.count, 1);
  EXPECT_EQ(l.loader->GetImage().GetWidth(), 40u);
}

TEST_F(ImageLoaderTest, StopDropsWhatIsStillPending) {
  Loader l;
  // Stopped first, so that no worker can take the request before its references are counted.
  pool.Stop();
  ASSERT_TRUE(l.loader->BeginLoadFile(BString(Picture("a.png", 4, 4).c_str()), false, false));
  // One reference is the test's, the other belongs to the pending request.
  EXPECT_EQ(l.loader->ReferenceCount(), 2);
  pool.Stop();
  // Stop itself gives the request's reference back; the UI loop is not pumped in between.
  EXPECT_EQ(l.loader->ReferenceCount(), 1);
}

}  // namespace
