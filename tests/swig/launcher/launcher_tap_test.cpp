// The demo device's Programs page in the engine: a tap on a row starts that
// row's program, a tap beside the rows starts nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/launch/script_modules.h"
#include "molvo/engine.h"
#include "molvo/movie.h"
#include "molvo/script_face.h"
#include "molvo/test_control.h"
#include "platform/process/test_control.h"
#include "services/launcher/icons/icon_loader_worker.h"
#include "swig/core/core_module.h"
#include "swig/launcher/launcher_module.h"
#include "tests/services/launcher/launcher_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using Qor::Services::Launcher::IconLoaderWorker;

constexpr std::uint32_t kButtonDown = 0x201, kButtonUp = 0x202;

// The modules the page uses, as the shell opens them in each state.
void OpenModules(lua_State* L) {
  static const Lumvik::ScriptModules modules({Lumvik::Bindings::kCoreModule, Lumvik::Bindings::kLauncherModule});
  modules.Register(L);
}

class LauncherTapTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    process::testing::Reset();
    molvo::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    calvane::SetSwigPushNewObject(SwigPushNewObject_molvo);
    IconLoaderWorker::Instance().Start();
    WriteFile("Windows/Start Menu/Clock.lnk", "\\Windows\\clock.exe\n");
    WriteFile("Windows/Start Menu/Tools/Notes.lnk", "\\Windows\\notes.exe\n--new\n");
    // The page movie as the demo device has it, beside a start movie with the pages' dock.
    std::filesystem::copy_file(std::filesystem::path(std::getenv("LUMVIK_SOURCE_DIR")) / "demo/Windows/pages.kv",
                               root_ / "pages.kv");
    WriteFile("start.kv", "<movie library='Start'><root><group name='GizmoDock'/></root></movie>");
    start_ = Load("start.kv", false);
    pages_ = new molvo::Movie;
    pages_->OnLuaStateCreated.ConnectFunction(&OpenModules);
    pages_ = Load("pages.kv", true, pages_);
    ASSERT_TRUE(start_ && pages_);
    ASSERT_TRUE(start_->GetLibraryManager()->AddReferencedLibrary(pages_->GetLibrary()));
    start_->FindAsset(u"GizmoDock")->AttachChild(&page_, true);
    ASSERT_TRUE(page_.SetComponentClipCharacter(u"Pages", u"LauncherPage"));
    start_->Update();  // loads the page
    start_->Update();  // the list shows its rows
  }
  void TearDown() override {
    page_.SetComponentClipCharacter(nullptr);
    pages_->OnLuaStateCreated.DisconnectFunction(&OpenModules);
    start_ = {};
    pages_ = {};
    IconLoaderWorker::Instance().Stop();
    ui_.RunPending();
    calvane::SetSwigPushNewObject(nullptr);
    molvoDeinitialize();
    process::testing::Reset();
    LauncherTest::TearDown();
  }
  molvo::Ref<molvo::Movie> Load(const char* file, bool library, molvo::Ref<molvo::Movie> movie = new molvo::Movie) {
    const std::string path = (root_ / file).string();
    return movie->Load(__UTF8ToBString(path.c_str()), u"en-us", library) ? movie : molvo::Ref<molvo::Movie>();
  }
  bool Tap(std::int32_t x, std::int32_t y) {
    start_->ProcessMouseEvent(kButtonDown, x, y);
    return start_->ProcessMouseEvent(kButtonUp, x, y);
  }

  MainDispatcher ui_;
  molvo::Ref<molvo::Movie> start_, pages_;
  molvo::Component page_{u"page"};
};

TEST_F(LauncherTapTest, ATapOnARowStartsItsProgramAndATapBesideTheRowsStartsNothing) {
  // Rows are 56 high from y = 84; the first is Clock, the second Notes.
  EXPECT_FALSE(Tap(240, 40)) << "the header";
  EXPECT_FALSE(Tap(240, 84 + 2 * 56 + 20)) << "below the last row";
  EXPECT_TRUE(process::testing::Launches().empty());

  EXPECT_TRUE(Tap(240, 84 + 56 + 20));
  EXPECT_TRUE(Tap(30, 84 + 10));  // on the first row's icon
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].program, "\\Windows\\notes.exe");
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"--new"});
  EXPECT_EQ(launches[1].program, "\\Windows\\clock.exe");
}

}  // namespace
