// Page scripts using the launcher through "launcher_svc": the Start Menu list
// and a tap that starts a program, icons that arrive later on the UI thread,
// the active index, the item constructors and their overload error, editing
// through a manager with its event, the player remote's results, and what a
// script keeps while the lists and loaders it came from change or go.
#include <functional>

#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "molvo/script_face.h"
#include "platform/lua/state.h"
#include "platform/process/test_control.h"
#include "platform/shell/test_control.h"
#include "services/launcher/icons/icon_loader_worker.h"
#include "services/launcher/registry_builders.h"
#include "swig/launcher/launcher_module.h"
#include "swig/machine_status/machine_status_module.h"
#include "tests/services/launcher/launcher_fixture.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/ui_thread.h"

namespace {

using Qor::Services::Launcher::IconLoaderWorker;
using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::RunLua;

// The names of a launch collection, up to the default item past its end.
constexpr const char* kNamesOf =
    "function namesOf(items)\n"
    "  local t = {}\n"
    "  local i = 0\n"
    "  while items:GetItem(i):GetIndex() ~= -1 do t[#t + 1] = items:GetItem(i):GetName(); i = i + 1 end\n"
    "  return table.concat(t, ',')\n"
    "end\n";

// Sets up a small Start Menu, a running icon worker and a Lua state with launcher_svc and the
// namesOf helper. The test thread doubles as the UI thread: the worker loads in the background,
// and its completions reach script handlers when a test runs ui_. Programs a script launches are
// recorded by the process test control, where the tests read them back.
class LauncherModuleTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    process::testing::Reset();
    shell::testing::ResetFileIcons();
    // The first line of a link is the program, the next its argument. Notes sits in a subfolder,
    // so the list has to take in folders below the top.
    WriteFile("Windows/Start Menu/Clock.lnk", "\\Windows\\clock.exe\n");
    WriteFile("Windows/Start Menu/Tools/Notes.lnk", "\\Windows\\notes.exe\n--new\n");
    const std::uint32_t side = 16;
    // Clock.lnk alone gets an icon, 16 by 16, so each pixel vector holds 256 values. The width of
    // 16 expected from a loader comes from here.
    shell::testing::SetFileIcon(u"\\Windows\\Start Menu\\Clock.lnk",
                                shell::FileIcon{side, side, std::vector<std::uint32_t>(side * side, 0x3070E0),
                                                std::vector<std::uint32_t>(side * side, 0)});
    IconLoaderWorker::Instance().Start();
    calvane::SetSwigPushNewObject(SwigPushNewObject_molvo);  // objects reach handlers as the engine pushes them
    L = CreateLuaState();
    // The engine face brings the Image class that scripts get their icons as.
    molvo::OpenEngineFace(L, nullptr);
    Lumvik::PreloadScriptModule(L, "launcher_svc", Lumvik::Bindings::kLauncherModule.open);
    ASSERT_EQ(RunLua(L, std::string("require 'launcher_svc'\n") + kNamesOf), "");
  }
  void TearDown() override {
    // The state goes first, while the worker and the launcher's data still exist, since closing it
    // finalizes the items and loaders the script still holds.
    CloseLuaState(L);
    calvane::SetSwigPushNewObject(nullptr);
    IconLoaderWorker::Instance().Stop();
    // Once stopped, the worker can post nothing more, so this run takes its last completions off
    // the queue.
    ui_.RunPending();
    shell::testing::ResetFileIcons();
    process::testing::Reset();
    LauncherTest::TearDown();
  }
  MainDispatcher ui_;
  lua_State* L = nullptr;
};

TEST_F(LauncherModuleTest, TheStartMenuListOutlivesItsManagerReferenceAndATapStartsTheProgram) {
  // The collection must still list and launch after the manager reference is collected. namesOf
  // stops at the first item with index -1, giving Clock,Notes, and the count 2 is added behind.
  // The phone list has no entries, so the loop ends at once and the text is empty.
  ASSERT_EQ(RunLua(L,
                   "local manager = ProgramFolderManager_Instance()\n"
                   "items = manager:GetLaunchItems()\n"
                   "kind = swig_type(items)\n"
                   "manager = nil\n"
                   "collectgarbage()\n"
                   "names = namesOf(items) .. ',' .. items:GetCount()\n"
                   "launched = items:GetItem(1):Launch()\n"
                   "phones = namesOf(PhoneManager_Instance():GetLaunchItems())"),
            "");
  ExpectGlobals(L, {{"kind", "Qor::Services::Launcher::LICollection<Qor::Services::Launcher::ProgramFolderItem > *"},
                    {"names", "Clock,Notes,2"},
                    {"launched", "true"},
                    {"phones", ""}});
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "\\Windows\\notes.exe");
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"--new"});
}

TEST_F(LauncherModuleTest, IconsArriveLaterOnTheUiThreadAndAnItemWithoutOneAnswersNilUntilItHasOne) {
  ASSERT_EQ(RunLua(L,
                   "loader = AsyncIconLoader()\n"
                   "before = tostring(loader.Image)\n"
                   "loader.OnComplete:Connect(function(sender, ok)\n"
                   "  done = tostring(ok); same = swig_equals(sender, loader); width = loader.Image:GetWidth()\n"
                   "end)\n"
                   "begun = loader:BeginLoadIcon('\\\\Windows\\\\Start Menu\\\\Clock.lnk')\n"
                   "local item = ProgramItem()\n"
                   "empty = tostring(item:GetIcon())\n"
                   "item:SetPath('\\\\Windows\\\\Start Menu\\\\Clock.lnk')\n"
                   "itemWidth = item:GetIcon():GetWidth()\n"
                   "item:ClearIcon()\n"
                   "again = item:GetIcon():GetHeight()"),
            "");
  // The load has begun but done is still nil, because the script returns before the UI thread
  // takes any completion. An item without a path has no icon to give.
  ExpectGlobals(L, {{"before", "nil"}, {"begun", "true"}, {"done", "nil"}, {"empty", "nil"}});
  // The item answers with an image inside the script itself, before ui_ has run, so the test does
  // not tie its size to the loader's 16. It asks for some image and for the same size after
  // ClearIcon; comparing height with width also requires a square.
  EXPECT_NE(swigtest::Global(L, "itemWidth"), "nil");
  EXPECT_EQ(swigtest::Global(L, "again"), swigtest::Global(L, "itemWidth"));
  // The handler runs to its end before the condition is checked again, so same and width are set
  // along with done.
  ASSERT_TRUE(ui_.RunUntil([this] { return swigtest::Global(L, "done") != "nil"; }));
  ExpectGlobals(L, {{"done", "true"}, {"same", "true"}, {"width", "16"}});
}

TEST_F(LauncherModuleTest, ActiveIndexConstructorsAndTheOverloadError) {
  ASSERT_EQ(RunLua(L,
                   "initial = ProgramItem_GetActiveIndex()\n"
                   "ProgramItem_SetActiveIndex(3.7)\n"
                   "active = ProgramItem_GetActiveIndex()\n"
                   "local folder = ProgramFolderItem('Clock', '\\\\Windows\\\\Start Menu\\\\Clock.lnk')\n"
                   "folderText = folder:GetName() .. '|' .. folder:GetPath() .. '|' .. folder:GetIndex()\n"
                   "plain = ProgramFolderItem():GetIndex()\n"
                   "readOnly = tostring(CompositeItem().ReadOnly)\n"
                   "phone = tostring(PhoneItem():Launch())"),
            "");
  // 3.7 is cut to 3. Items built by script keep index -1, the value namesOf takes as the end of a
  // list, and a PhoneItem with nothing set still answers true to Launch.
  ExpectGlobals(L, {{"initial", "-1"},
                    {"active", "3"},
                    {"folderText", "Clock|\\Windows\\Start Menu\\Clock.lnk|-1"},
                    {"plain", "-1"},
                    {"readOnly", "false"},
                    {"phone", "true"}});
  ExpectErrors(L, {{"ProgramFolderItem('only a name')", "No matching function for overloaded 'new_ProgramFolderItem'"},
                   {"ProgramFolderItem(1, 2, 3)", "No matching function for overloaded 'new_ProgramFolderItem'"}});
  // The active index belongs to neither an item nor the Lua state, so it would outlast this test,
  // which itself expects to start from -1.
  ASSERT_EQ(RunLua(L, "ProgramItem_SetActiveIndex(-1)"), "");
}

TEST_F(LauncherModuleTest, AnEditedLauncherEntryIsWrittenAndAnnounced) {
  AddEntry(Qor::Services::Launcher::kCompositeSource, u"0", u"\\Windows\\clock.exe", u"Clock");
  ASSERT_EQ(RunLua(L,
                   "local manager = CompositeManager_Instance()\n"
                   "manager.OnUpdate:Connect(function(index) updated = index end)\n"
                   "local items = manager:GetLaunchItems()\n"
                   "local item = CompositeItem()\n"
                   "item:SetIndex(0); item:SetName('Alarm'); item:SetPath('\\\\Windows\\\\alarm.exe')\n"
                   "written = manager:Update(item)\n"
                   "names = namesOf(items)\n"
                   "wrong = pcall(manager.Update, manager, ProgramItem())"),
            "");
  // The collection was fetched before the update yet shows Alarm, so it follows the manager's
  // changes. Index 0 makes the new item replace the entry, leaving one name. OnUpdate has already
  // run without a turn of ui_, and the ProgramItem is refused, so pcall gives false.
  ExpectGlobals(L, {{"written", "true"}, {"updated", "0"}, {"names", "Alarm"}, {"wrong", "false"}});
  EXPECT_EQ(ReadEntry(Qor::Services::Launcher::kCompositeSource, u"0", u"Path"), u"\\Windows\\alarm.exe");
}

TEST_F(LauncherModuleTest, PlayerCommandsGiveScriptOwnedObjectsAndItsValuesAreRegistryValues) {
  // The handler is connected before the artist is written and reads the value itself when it runs.
  // Reading back inside the script gives the new text at once, while heard waits for the UI
  // thread. select(2, ...) skips pcall's false and keeps the message.
  ASSERT_EQ(RunLua(L,
                   "local player = PlayerController_Instance()\n"
                   "result = swig_type(player:Play())\n"
                   "local function class(value) return getmetatable(value)['.type'] end\n"
                   "classes = class(player.Title) .. ',' .. class(player.ArtistName) .. ',' .. "
                   "class(player.RemainTime) .. ',' .. class(player.Status)\n"
                   "remain = type(player.RemainTime.Value)\n"
                   "index = type(player.PlayingIndex:GetValue())\n"
                   "player.ArtistName.OnValueChanged:Connect(function() heard = player.ArtistName.Value end)\n"
                   "player.Title.Value = 'Naima'\n"
                   "player.ArtistName:SetValue('J. Coltrane')\n"
                   "written = player.Title.Value .. '/' .. tostring(player.ArtistName.Exists)\n"
                   "immutable = select(2, pcall(function() player.Title.Exists = false end))"),
            "");
  ASSERT_TRUE(ui_.RunUntil([this] { return swigtest::Global(L, "heard") != "nil"; }));
  ExpectGlobals(L, {{"result", "BOOL *"},
                    {"classes",
                     "registryvalue_unsignedstring,registryvalue_unsignedstring,registryvalue_unsignedint_string,"
                     "registryvalue_unsignedint"},
                    {"remain", "string"},
                    {"index", "number"},
                    {"written", "Naima/true"},
                    {"heard", "J. Coltrane"},
                    {"immutable", "Attempt to set immutable variable: Exists"}});
}

// The player's texts keep their own class whichever module opens first.
TEST_F(LauncherModuleTest, ThePlayersTextsKeepTheirClassBesideTheDeviceStatus) {
  // SetUp has already opened launcher_svc, so the device status comes second in the same state. If
  // the two modules shared one class for texts, both names below would be equal.
  Lumvik::PreloadScriptModule(L, "machine_status_svc", Lumvik::Bindings::kMachineStatusModule.open);
  ASSERT_EQ(
      RunLua(L,
             "require 'machine_status_svc'\n"
             "local function class(value) return getmetatable(value)['.type'] end\n"
             "classes = class(PlayerController_Instance().Title) .. ',' .. class(MachineStatus().CurrentRingtonePath)"),
      "");
  ExpectGlobals(L, {{"classes", "registryvalue_unsignedstring,registryvalue_string"}});
}

// Each case holds an object, changes or drops its source (natively, then by
// script), collects, and uses the object: it reads its last values, never
// freed memory.
TEST_F(LauncherModuleTest, KeptObjectsOutliveTheirSources) {
  using Qor::Services::Launcher::kCompositeSource;
  using Qor::Services::Launcher::kProgramSource;
  AddEntry(kProgramSource, u"0", u"\\Windows\\clock.exe", u"Clock");
  AddEntry(kCompositeSource, u"0", u"\\Windows\\alarm.exe", u"Alarm");
  // The cases run in order on one state and one Start Menu, so their order matters. The third
  // deletes Clock.lnk, which makes Notes the first item for the fourth. Later cases still get an
  // icon for the deleted link, because the test icon is registered for its path. The last sets
  // kept to nil first, since a value left by an earlier case would end its wait before the handler
  // had run.
  const struct {
    swigtest::KeptCase kept;
    std::function<void()> sourceChange = {};  // what the shell does to the source between keep and change
  } cases[] = {
      // a program item across a rebuild that grows the list
      {{"kept = ProgramManager_Instance():GetLaunchItems():GetItem(0)", "ProgramManager_Instance():GetLaunchItems()",
        "kept:GetName() .. kept:GetIndex()", "Clock0"},
       [] {
         // The list goes from one entry to nine when the change script asks for it again, and the
         // item held from before must still read Clock at index 0.
         for (int n = 1; n <= 8; ++n) AddEntry(kProgramSource, text::Utf8ToUtf16(std::to_string(n)), u"", u"More");
       }},
      // a launcher item across a rebuild that starts over
      {{"kept = CompositeManager_Instance():GetLaunchItems():GetItem(0)",
        "CompositeManager_Instance():GetLaunchItems()", "kept:GetName() .. kept:GetPath()",
        "Alarm\\Windows\\alarm.exe"}},
      // a Start Menu item across a rebuild that drops it
      {{"kept = ProgramFolderManager_Instance():GetLaunchItems():GetItem(0)",
        "ProgramFolderManager_Instance():GetLaunchItems()", "kept:GetName() .. kept:GetIndex()", "Clock0"},
       [this] { std::filesystem::remove(root_ / "Windows/Start Menu/Clock.lnk"); }},
      // an item of a collection the script lets go
      {{"items = ProgramFolderManager_Instance():GetLaunchItems()\nkept = items:GetItem(0)", "items = nil",
        "kept:GetName()", "Notes"}},
      // an item's icon after the item is gone
      {{"local item = ProgramItem()\nitem:SetPath('\\\\Windows\\\\Start Menu\\\\Clock.lnk')\nkept = item:GetIcon()", "",
        "kept:GetWidth() > 0", "true"}},
      // the completion event of a loader the script lets go
      {{"kept = AsyncIconLoader().OnComplete", "", "kept:Connect(function() end)", "true"}},
      // a loader a handler kept after the script let go of it
      {{"kept = nil\n"
        "loader = AsyncIconLoader()\n"
        "loader.OnComplete:Connect(function(sender) kept = sender end)\n"
        "loader:BeginLoadIcon('\\\\Windows\\\\Start Menu\\\\Clock.lnk')",
        "loader = nil", "kept.Image:GetWidth()", "16"},
       [this] { ASSERT_TRUE(ui_.RunUntil([this] { return swigtest::Global(L, "kept") != "nil"; })); }},
  };
  // For the last case the native step is the wait for the handler, so the loader is let go after
  // kept has been set.
  for (const auto& [kept, sourceChange] : cases) swigtest::ExpectKept(L, kept, {.afterKeep = sourceChange});
}

}  // namespace
