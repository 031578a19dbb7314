// Page scripts using the io tasks of "io_svc": pictures loaded through the
// image loader pool and re-encoded through the image-factory loader, their
// OnComplete handlers run on the UI thread, wrong arguments, and what a
// script keeps after it lets go of a task.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/script/script_object.h"
#include "molvo/script_face.h"
#include "platform/lua/state.h"
#include "services/io/image_loader_pool.h"
#include "swig/io/io_module.h"
#include "tests/foundation/imaging/test_images.h"
#include "tests/support/device_root.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/ui_thread.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::Global;
using swigtest::RunLua;

class IoTasksScriptTest : public lumvik_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(root_ / "pictures");
    imaging_test::WriteFile(root_ / "pictures" / "wide.png",
                            imaging_test::Encoded(imaging::codecs::Container::Png, imaging_test::Gradient(20, 10)));
    calvane::SetSwigPushNewObject(SwigPushNewObject_molvo);
    L = CreateLuaState();
    molvo::OpenEngineFace(L, nullptr);  // the Image class and the event faces
    Lumvik::PreloadScriptModule(L, "io_svc", Lumvik::Bindings::kIoModule.open);
    ASSERT_EQ(RunLua(L, "require 'io_svc'"), "");
    pool_.Start();
  }
  void TearDown() override {
    pool_.Stop();
    ui_.RunPending();
    CloseLuaState(L);
    calvane::SetSwigPushNewObject(nullptr);
    DeviceRootTest::TearDown();
  }

  bool RunUntilGlobalSet(const char* name) {
    return ui_.RunUntil([&] { return Global(L, name) != "nil"; });
  }

  MainDispatcher ui_;
  Lumvik::IO::ImageLoaderPool& pool_ = Lumvik::IO::ImageLoaderPool::Instance();
  lua_State* L = nullptr;
};

TEST_F(IoTasksScriptTest, LoadedPictureReachesTheHandlerOnTheUiThread) {
  pool_.Stop();  // the requests queue until Start, so the first is still live when the second comes
  ASSERT_EQ(RunLua(L,
                   "loader = AsyncImageLoader()\n"
                   "loader.OnComplete:Connect(function(task, ok)\n"
                   "  if loaded ~= nil then return end\n"  // the first completion only, not the load it starts
                   "  loaded = ok\n"
                   "  same = swig_equals(task, loader)\n"
                   "  size = task.Image:GetWidth() .. 'x' .. task:GetImage():GetHeight()\n"
                   "  again = task:BeginLoadFile('\\\\pictures\\\\wide.png', true)\n"
                   "end)\n"
                   "started = loader:BeginLoadFile('\\\\pictures\\\\wide.png')\n"
                   "refused = loader:BeginLoadFile('\\\\pictures\\\\wide.png', false, true)\n"
                   "running = loader:IsRunning()"),
            "");
  pool_.Start();
  ASSERT_TRUE(ui_.WaitForPost());         // the pool has finished the picture and posted its completion
  EXPECT_EQ(Global(L, "loaded"), "nil");  // which runs only when the UI thread takes it
  ASSERT_TRUE(RunUntilGlobalSet("loaded"));
  ExpectGlobals(L, {{"started", "true"},
                    {"refused", "false"},  // one live request per loader
                    {"running", "false"},  // served by the pool, not a thread of its own
                    {"loaded", "true"},
                    {"same", "true"},
                    {"size", "20x10"},
                    {"again", "true"}});  // a loader may load again from its own handler
}

TEST_F(IoTasksScriptTest, SaveScaledThenLoadTheCopy) {
  ASSERT_EQ(
      RunLua(L,
             "saver = AsyncImageFactoryLoader()\n"
             "quality = saver.Quality\n"
             "saver.Quality = 80\n"
             "priority = saver.Priority\n"
             "saver:SetPriority(TaskPriority_BelowNormal)\n"
             "loader = AsyncImageLoader()\n"
             "loader.OnComplete:Connect(function(task) size = task.Image:GetWidth() .. 'x' .. task.Image:GetHeight() "
             "end)\n"
             "saver.OnComplete:Connect(function(task, ok)\n"
             "  saved = ok\n"
             "  onSaver = swig_equals(task, saver)\n"
             "  loader:BeginLoadFile('\\\\pictures\\\\small.png')\n"
             "end)\n"
             "started = saver:ResizeImage('\\\\pictures\\\\wide.png', '\\\\pictures\\\\small.png', EncoderType_PNG,"
             " 10, 10, true, false)\n"
             "busy = saver:ResizeImage('\\\\pictures\\\\wide.png', '\\\\pictures\\\\other.png', EncoderType_PNG,"
             " 10, 10, true, false)\n"),
      "");
  ASSERT_TRUE(RunUntilGlobalSet("size"));
  ExpectGlobals(L, {{"quality", "100"},
                    {"priority", "3"},
                    {"started", "true"},
                    {"busy", "false"},  // one save at a time
                    {"saved", "true"},
                    {"onSaver", "true"},
                    {"size", "10x5"}});  // the aspect kept
  EXPECT_EQ(RunLua(L, "q = saver:GetQuality()\np = saver.Priority"), "");
  ExpectGlobals(L, {{"q", "80"}, {"p", "4"}});
}

TEST_F(IoTasksScriptTest, FailedSaveCompletesWithFalse) {
  ASSERT_EQ(RunLua(L,
                   "saver = AsyncImageFactoryLoader()\n"
                   "saver.OnComplete:Connect(function(task, ok) saved = ok end)\n"
                   "started = saver:ResizeImage('\\\\pictures\\\\none.png', '\\\\pictures\\\\out.png', EncoderType_PNG,"
                   " 10, 10, true, false)\n"
                   "empty = saver:ResizeImage('', '\\\\pictures\\\\out.png', EncoderType_PNG, 10, 10, true, false)"),
            "");
  ASSERT_TRUE(RunUntilGlobalSet("saved"));
  ExpectGlobals(L, {{"started", "true"}, {"saved", "false"}, {"empty", "false"}});
}

// A picture is neither read nor written through a link that leads out of
// the root.
TEST_F(IoTasksScriptTest, SavesNothingThroughLinksOutOfTheRoot) {
  const std::filesystem::path outside = root_.string() + "-outside";
  std::filesystem::create_directories(outside);
  std::filesystem::copy_file(root_ / "pictures" / "wide.png", outside / "wide.png");
  std::filesystem::create_symlink(outside, root_ / "out");
  ASSERT_EQ(RunLua(L,
                   "writer = AsyncImageFactoryLoader()\n"
                   "writer.OnComplete:Connect(function(task, ok) wrote = ok end)\n"
                   "writer:ResizeImage('\\\\pictures\\\\wide.png', '\\\\out\\\\small.png', EncoderType_PNG,"
                   " 10, 10, true, false)\n"
                   "reader = AsyncImageFactoryLoader()\n"
                   "reader.OnComplete:Connect(function(task, ok) read = ok end)\n"
                   "reader:ResizeImage('\\\\out\\\\wide.png', '\\\\pictures\\\\copy.png', EncoderType_PNG,"
                   " 10, 10, true, false)"),
            "");
  ASSERT_TRUE(RunUntilGlobalSet("wrote"));
  ASSERT_TRUE(RunUntilGlobalSet("read"));
  ExpectGlobals(L, {{"wrote", "false"}, {"read", "false"}});
  EXPECT_FALSE(std::filesystem::exists(outside / "small.png"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "pictures" / "copy.png"));
  std::filesystem::remove_all(outside);
}

TEST_F(IoTasksScriptTest, WrongArguments) {
  ASSERT_EQ(RunLua(L, "loader = AsyncImageLoader()\nsaver = AsyncImageFactoryLoader()"), "");
  const char* overload = "No matching function for overloaded 'AsyncImageLoader_BeginLoadFile'";
  ExpectErrors(L, {{"loader:BeginLoadFile()", overload},
                   {"loader:BeginLoadFile('\\\\a.png', true, 1)", overload},
                   {"loader:BeginLoadFile('\\\\a.png', 'yes')", overload},
                   {"loader:BeginLoadFile('\\\\a.png', true, false, true)", overload},
                   {"loader.GetUseImagingFactory(saver)", "Invalid argument 1"},  // an object of another class
                   {"saver.ResizeImage(nil, 'a', 'b', 4, 1, 1, true, true)", "Invalid argument 1"},
                   {"loader.Image = nil", "Attempt to set immutable variable: Image"}});
}

// Each case holds an object of a task (after its completion when it starts
// one), lets go of the task, collects and uses the object: a loader's image
// and event face keep their loader, a task a handler kept holds a reference.
TEST_F(IoTasksScriptTest, KeptObjectsOutliveTheTaskTheScriptLetGo) {
  const auto waitForDone = [this] {
    ASSERT_TRUE(RunUntilGlobalSet("done"));
    ASSERT_EQ(RunLua(L, "done = nil"), "");
  };
  swigtest::ExpectKept(
      L,
      {// a loader's image
       {"task = AsyncImageLoader()\n"
        "task.OnComplete:Connect(function() kept = task.Image; done = true end)\n"
        "task:BeginLoadFile('\\\\pictures\\\\wide.png')",
        "task = nil", "kept:GetWidth() .. 'x' .. kept:GetHeight()", "20x10"},
       // a loader's completion event
       {"kept = AsyncImageLoader().OnComplete\ndone = true", "task = nil", "kept:Connect(function() end)", "true"},
       // a loader its handler kept
       {"task = AsyncImageLoader()\n"
        "task.OnComplete:Connect(function(sender) kept = sender; done = true end)\n"
        "task:BeginLoadFile('\\\\pictures\\\\wide.png')",
        "task = nil", "kept.Image:GetWidth()", "20"},
       // a saver its handler kept
       {"task = AsyncImageFactoryLoader()\n"
        "task.Quality = 70\n"
        "task.OnComplete:Connect(function(sender) kept = sender; done = true end)\n"
        "task:ResizeImage('\\\\pictures\\\\wide.png', '\\\\pictures\\\\copy.png', EncoderType_PNG, 4, 4, true, false)",
        "task = nil", "kept:GetQuality()", "70"}},
      {.afterKeep = waitForDone});
}

}  // namespace
