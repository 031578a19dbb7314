/*
 * Checks background tasks and the picture saves built on them: a run works off the UI thread and
 * posts its completion there, and OnComplete fires when the UI loop gets to that post. A test
 * holds a task, connects a record to OnComplete, starts the run and pumps the loop until the
 * record or the reference count shows the outcome. A gate decides when a test run may end, so
 * checks can be made while it is surely still going. Where nothing may fire, the loop is pumped
 * past a later post before the count is read.
 */
#include <atomic>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "molvo_base/test_control.h"
#include "platform/imaging/factory.h"
#include "services/io/async_image_factory_loader.h"
#include "services/io/async_task.h"
#include "tests/services/io/tasks_fixture.h"

namespace {

using namespace Lumvik::IO;
using launcher_test::Held;
using launcher_test::OnCompleteRecord;

// Runs until it is opened or cancelled, and answers `result`.
class GatedTask : public AsyncTask {
 public:
  calvane::SwigScriptObject GetScriptObject() override { return {nullptr, this, false}; }
  // Atomic because the test's thread sets it while the run polls it. It stays open until a test
  // closes it, so a second run on an opened gate ends at once.
  std::atomic<bool> opened{false};
  std::atomic<bool> sawCancel{false};
  bool result = true;  // set while no run is going

 protected:
  bool Run() override {
    // Cancellation is tested before the gate, so a run cancelled before its first pass skips the
    // loop even when the gate is open.
    while (!IsCancelled()) {
      if (opened.load()) return result;
      std::this_thread::yield();
    }
    // Reached through cancellation alone: an opened gate returns from inside the loop and leaves
    // the flag as it was.
    sawCancel = true;
    return result;
  }
};

class AsyncTaskTest : public launcher_test::PictureRootTest {
 protected:
  // A later post: once it has run, any completion posted before it has run too.
  void RunUntilSentinel() {
    bool sentinel = false;
    ui.Get().Post([&] { sentinel = true; });
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    ASSERT_TRUE(ui.RunUntil([&] { return sentinel; }));
  }
};

TEST_F(AsyncTaskTest, CompletionFiresOnTheUiThreadWithTheResultAndTheTaskMayRunAgain) {
  Held<GatedTask> task;
  OnCompleteRecord record;
  task->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  // Set before Start, since the run reads this plain bool on its own thread. False here and true
  // in the second run show that lastResult follows each run.
  task->result = false;
  ASSERT_TRUE(task->Start());
  EXPECT_TRUE(task->IsRunning());
  EXPECT_FALSE(task->Start());  // one run at a time
  // The gate stays closed until here, so the checks above meet a run that cannot have ended.
  task->opened = true;
  ASSERT_TRUE(ui.RunUntil([&] { return record.count == 1; }));
  EXPECT_TRUE(record.onUiThread);
  EXPECT_EQ(record.lastTask, task.get());
  EXPECT_FALSE(record.lastResult);
  EXPECT_FALSE(task->IsRunning());
  // The one reference left is the test's own; the ended run keeps none.
  EXPECT_EQ(task->ReferenceCount(), 1);

  task->result = true;
  ASSERT_TRUE(task->Start());
  ASSERT_TRUE(ui.RunUntil([&] { return record.count == 2; }));
  EXPECT_TRUE(record.lastResult);
}

TEST_F(AsyncTaskTest, CancelJoinsTheRunAndNothingFollows) {
  Held<GatedTask> task;
  OnCompleteRecord record;
  task->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  ASSERT_TRUE(task->Start());
  // The gate is never opened, so only cancellation can end this run. That sawCancel is set as soon
  // as Cancel returns shows that Cancel waits for the run to finish.
  task->Cancel();
  EXPECT_TRUE(task->sawCancel);
  EXPECT_FALSE(task->IsRunning());
  RunUntilSentinel();
  EXPECT_EQ(record.count, 0);
  // The cancelled run may give its reference back only while the loop is pumped, so the count is
  // awaited, not read once.
  ASSERT_TRUE(ui.RunUntil([&] { return task->ReferenceCount() == 1; }));
  task->Cancel();  // nothing to cancel
}

// A completion posted before a Cancel must not complete the run started after it.
TEST_F(AsyncTaskTest, AStaleCompletionLeavesTheNextRunAlone) {
  Held<GatedTask> task;
  OnCompleteRecord record;
  task->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  task->opened = true;
  ASSERT_TRUE(task->Start());
  // The completion is left in the queue, so the Cancel below meets a run that has ended but not
  // yet completed.
  ASSERT_TRUE(ui.WaitForPost());  // the first run has ended and posted
  task->Cancel();
  // Closed before the second Start, or that run would end at once and its own completion could be
  // taken for the stale one.
  task->opened = false;
  ASSERT_TRUE(task->Start());
  RunUntilSentinel();  // the stale completion runs while the second run waits
  EXPECT_EQ(record.count, 0);
  EXPECT_TRUE(task->IsRunning());
  task->opened = true;
  ASSERT_TRUE(ui.RunUntil([&] { return record.count == 1; }));
  ASSERT_TRUE(ui.RunUntil([&] { return task->ReferenceCount() == 1; }));
}

TEST_F(AsyncTaskTest, PriorityChangedWhileRunningIsReportedAndKept) {
  Held<GatedTask> task;
  EXPECT_EQ(task->GetPriority(), TaskPriority_Normal);
  molvo::testing::ClearAssertionLog();
  task->SetPriority(TaskPriority_BelowNormal);
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
  ASSERT_TRUE(task->Start());
  task->SetPriority(TaskPriority_Lowest);
  ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u);
  // The log holds the text of the failed condition, so rewording that condition in the task breaks
  // this check.
  EXPECT_NE(molvo::testing::AssertionLog()[0].find("!m_hTaskThread"), std::string::npos);
  EXPECT_EQ(task->GetPriority(), TaskPriority_Lowest);
  task->opened = true;
  ASSERT_TRUE(ui.RunUntil([&] { return !task->IsRunning(); }));
}

TEST(EncoderTypes, MimeTypes) {
  EXPECT_EQ(MimeTypeOf(EncoderType_BMP), u"image/bmp");
  EXPECT_EQ(MimeTypeOf(EncoderType_JPEG), u"image/jpeg");
  EXPECT_EQ(MimeTypeOf(EncoderType_GIF), u"image/gif");
  EXPECT_EQ(MimeTypeOf(EncoderType_TIFF), u"image/tiff");
  EXPECT_EQ(MimeTypeOf(EncoderType_PNG), u"image/png");
  // A value that matches none of the types above gives an empty string, not a default type.
  EXPECT_EQ(MimeTypeOf(static_cast<EncoderType>(5)), u"");
}

class FactoryLoaderTest : public AsyncTaskTest {
 protected:
  // Starts a save of a 640x480 picture and runs until it completes; the outcome, or nothing when it never fired.
  std::optional<bool> Save(EncoderType encoder, const char16_t* destination, std::int32_t width = 64,
                           std::int32_t height = 64) {
    Held<AsyncImageFactoryLoader> loader;
    OnCompleteRecord record;
    loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
    const BString source(Picture("source.png", 640, 480).c_str());
    // A refused start and a wait that fails both give nullopt, which equals neither true nor false
    // in the callers' checks.
    if (!loader->ResizeImage(source, BString(destination), encoder, width, height, true, false)) return std::nullopt;
    if (!ui.RunUntil([&] { return record.count == 1; })) return std::nullopt;
    EXPECT_TRUE(record.onUiThread);
    return record.lastResult;
  }

  // A file that cannot be opened gives back info as constructed, so callers notice the failure
  // only through the sizes they check.
  imaging::ImageInfo InfoOf(const std::filesystem::path& file) {
    std::shared_ptr<imaging::Image> image;
    imaging::ImageInfo info;
    if (imaging::Succeeded(imaging::ImagingFactory().CreateImageFromFile(file, &image))) image->GetImageInfo(&info);
    return info;
  }
};

TEST_F(FactoryLoaderTest, SavesTheScaledPictureWithTheEncoderOfItsType) {
  EXPECT_EQ(Save(EncoderType_PNG, u"\\pictures\\small.png"), true);
  const imaging::ImageInfo info = InfoOf(root_ / "pictures" / "small.png");
  // 640x480 is fitted into 64x64 with its shape kept: 64 / 640 = 0.1, and 480 * 0.1 = 48.
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 48u);
  EXPECT_EQ(Save(EncoderType_JPEG, u"\\pictures\\small.jpg"), true);
}

TEST_F(FactoryLoaderTest, FailuresCompleteWithFalse) {
  EXPECT_EQ(Save(EncoderType_GIF, u"\\pictures\\small.gif"), false);  // no GIF encoder
  EXPECT_EQ(Save(EncoderType_TIFF, u"\\pictures\\small.tif"), false);
  // A zero width is accepted at the start and fails in the run: the answer is false, not nullopt.
  EXPECT_EQ(Save(EncoderType_PNG, u"\\pictures\\small.png", 0, 64), false);
  EXPECT_FALSE(std::filesystem::exists(root_ / "pictures" / "small.gif"));

  Held<AsyncImageFactoryLoader> loader;
  EXPECT_EQ(loader->GetQuality(), 100);
  // An empty source or destination is refused by the call itself, so no run starts and no
  // completion is due.
  EXPECT_FALSE(loader->ResizeImage(BString(), BString(u"\\pictures\\x.png"), EncoderType_PNG, 8, 8, true, false));
  EXPECT_FALSE(loader->ResizeImage(BString(u"\\pictures\\source.png"), BString(), EncoderType_PNG, 8, 8, true, false));
  EXPECT_FALSE(loader->IsRunning());
}

// The script may set the quality while a save runs (ThreadSanitizer checks the two threads).
TEST_F(FactoryLoaderTest, QualitySetDuringASaveLeavesTheSaveAlone) {
  Held<AsyncImageFactoryLoader> loader;
  OnCompleteRecord record;
  loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  const BString source(Picture("source.png", 640, 480).c_str());
  ASSERT_TRUE(loader->ResizeImage(source, BString(u"\\pictures\\out.jpg"), EncoderType_JPEG, 64, 64, true, false));
  loader->SetQuality(40);
  EXPECT_EQ(loader->GetQuality(), 40);
  ASSERT_TRUE(ui.RunUntil([&] { return record.count == 1; }));
  EXPECT_TRUE(record.lastResult);
}

TEST_F(FactoryLoaderTest, CancelDuringASaveSuppressesTheCompletion) {
  Held<AsyncImageFactoryLoader> loader;
  OnCompleteRecord record;
  loader->OnComplete.ConnectMember(&record, &OnCompleteRecord::OnComplete);
  const BString source(Picture("source.png", 640, 480).c_str());
  ASSERT_TRUE(loader->ResizeImage(source, BString(u"\\pictures\\out.png"), EncoderType_PNG, 64, 64, true, false));
  // No gate holds this save, so the cancel may meet it at any stage, even with its completion
  // already posted; the count must stay zero in each case.
  loader->Cancel();
  RunUntilSentinel();
  EXPECT_EQ(record.count, 0);
  EXPECT_FALSE(loader->IsRunning());
  ASSERT_TRUE(ui.RunUntil([&] { return loader->ReferenceCount() == 1; }));
}

}  // namespace
