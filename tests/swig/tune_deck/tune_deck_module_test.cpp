// Page scripts using "tune_deck_svc" against our player running in this
// process: the play-status event, queries iterated from a script, the
// shuffle through the player, the browse stack, the helpers and argument
// errors.
//
// The module's player and store are the process's, so one device (songs,
// registry, UI thread and player) serves every test of this program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/launch/script_modules.h"
#include "app/launch/shell_context.h"
#include "foundation/binding/event_face.h"
#include "foundation/binding/runtime.h"
#include "platform/device/device_path.h"
#include "platform/lua/state.h"
#include "platform/registry/registry.h"
#include "platform/registry/test_control.h"
#include "platform/tunedeck/protocol.h"
#include "platform/tunedeck/test_control.h"
#include "services/music/library/database.h"
#include "swig/tune_deck/tune_deck_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/music_files_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using swigtest::ExpectErrors;
using swigtest::ExpectGlobals;
using swigtest::Global;
using swigtest::RunLua;

// The device, its UI thread and its player, for the whole program.
class MusicDevice : public ::testing::Environment {
 public:
  // The first call builds the dispatcher, and SetUp makes that call before it starts the player.
  // It stays on the heap for the rest of the process, so no order of static destruction can take
  // it away early.
  static MainDispatcher& Ui() {
    static MainDispatcher* ui = new MainDispatcher;  // outlives the module's player
    return *ui;
  }

  void SetUp() override {
    char pattern[] = "/tmp/lumvik-music-module-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array. It
    // returns a pointer into that array, and the path copies the text before SetUp ends.
    root_ = mkdtemp(pattern);
    // The root moves to the new directory before the registry is reopened, and both happen before
    // the songs are written and the player starts.
    device::SetRoot(root_);
    winreg::testing::Reopen();
    const auto music = root_ / "My Documents" / "My Music";
    // The expected strings below come from these four songs: two artists with one album, one genre
    // and two songs each. Bo therefore gives "Three,Four", the genres are "Jazz,Pop", and a list
    // of everything has indexes 0 to 3. A changed or added song changes those results.
    music_test::WriteSongFile(music / "1.wav", {"One", "Ana", "Sky", "Pop", "", 1});
    music_test::WriteSongFile(music / "2.wav", {"Two", "Ana", "Sky", "Pop", "", 2});
    music_test::WriteSongFile(music / "3.wav", {"Three", "Bo", "Sea", "Jazz", "", 1});
    music_test::WriteSongFile(music / "4.wav", {"Four", "Bo", "Sea", "Jazz", "", 2});
    Ui();
    // Made last, once the songs are on disk and the UI dispatcher exists.
    player_ = std::make_unique<tunedeck::testing::InProcessPlayer>();
  }
  // The player ends here, after the last test, and not when the environment object is destroyed.
  // The dispatcher is still there at this point.
  void TearDown() override { player_.reset(); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<tunedeck::testing::InProcessPlayer> player_;
};

// The variable exists only so that the registration runs during static initialization, ahead of
// the tests. GoogleTest takes ownership of the environment, so nothing here may delete it.
const auto* const kDevice = ::testing::AddGlobalTestEnvironment(new MusicDevice);

// Each test gets a new Lua state, so script globals don't carry over. The player, the store and
// the browse stack do carry over, which is why tests stop the player, switch shuffle off or clear
// the stack when they are done.
class MusicModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    swigrt::DefineEventFaceClass();
    // The hook is one setting for the whole process, not one for each Lua state. It is in place
    // before the state exists and is cleared only after the state has closed.
    calvane::SetSwigPushNewObject(swigrt::PushScriptObject);
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "tune_deck_svc", Lumvik::Bindings::kTuneDeckModule.open);
    // The helper titles() walks a list from index 0 until GetItem answers nil, so it needs no
    // count but relies on nil, not an error, just past the end. An empty list gives an empty
    // string.
    ASSERT_EQ(RunLua(L,
                     "require 'tune_deck_svc'\n"
                     "function titles(list)\n"
                     "  local t, i = {}, 0\n"
                     "  while list:GetItem(i) do t[#t + 1] = list:GetItem(i).Title; i = i + 1 end\n"
                     "  return table.concat(t, ',')\n"
                     "end"),
              "");
  }
  void TearDown() override {
    // Closing the state runs the finalizers of whatever the scripts still hold, so it comes before
    // the hook is taken away.
    CloseLuaState(L);
    calvane::SetSwigPushNewObject(nullptr);
  }
  lua_State* L = nullptr;
};

// First of the file: no query has made the music store yet.
TEST_F(MusicModuleTest, TheStartStepWatchesTheStorageCardsAndLeavesTheVolumeToTheFirstQuery) {
  using Lumvik::Services::Tunedeck::Library::Database;
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  Lumvik::Log::LogManager logs;
  const Lumvik::ShellContext shell{*movie, logs, 0, MusicDevice::Ui().Get()};
  // The start step is called directly with a shell context built by hand, since no application
  // runs here. The dispatcher in it is the one shared by the whole program.
  Lumvik::Bindings::kTuneDeckModule.start(shell);
  // Starting has not mounted the store. A test that queries before this one would mount it and
  // make this check fail, so the test has to stay first.
  EXPECT_EQ(Database::Instance().State(), Lumvik::Services::Tunedeck::Library::kStoreNotMounted);
  ASSERT_TRUE(wintypes::Succeeded(winreg::RegistrySetString(
      winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey, tunedeck::protocol::kStorageCards, u"card;")));
  // The registry change is noticed some time after the write, so the test waits for the list to
  // grow. The entry "card;" adds one name without its semicolon, at index 1 behind the storage
  // that is there from the start.
  ASSERT_TRUE(MainDispatcher::WaitUntil([] { return Database::Instance().Storages().Snapshot().size() == 2; }));
  EXPECT_EQ(Database::Instance().Storages().Snapshot()[1], u"card");
  // Emptying the value takes the card away again and checks removal too. It also leaves the later
  // tests with the one original storage.
  ASSERT_TRUE(wintypes::Succeeded(winreg::RegistrySetString(
      winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey, tunedeck::protocol::kStorageCards, u"")));
  ASSERT_TRUE(MainDispatcher::WaitUntil([] { return Database::Instance().Storages().Snapshot().size() == 1; }));
}

TEST_F(MusicModuleTest, AHandlerHearsThePlayerPlay) {
  // The handler is connected before Hook and StartPlay, so no status change can pass before
  // somebody listens. The two instance calls may push different Lua values, so swig_equals
  // compares the objects behind them.
  ASSERT_EQ(RunLua(L,
                   "player = MusicPlayer_Instance()\n"
                   "same = swig_equals(player, MusicPlayer_Instance())\n"
                   "player.onPlayStatusChange:Connect(function(status) seen = status end)\n"
                   "hooked = player:Hook()\n"
                   "started = player:StartPlay()"),
            "");
  // The handler runs while the UI dispatcher does, so the test has to turn its loop. The global
  // reads "nil" until the first event and "3" once MP_STATUS_PLAYING arrives; other statuses that
  // come earlier are passed over.
  ASSERT_TRUE(MusicDevice::Ui().RunUntil([&] { return Global(L, "seen") == "3"; })) << Global(L, "seen");
  ExpectGlobals(L, {{"same", "true"}, {"hooked", "true"}, {"started", "true"}});
  // The property must agree with the status the handler received. Stopping keeps the shared player
  // from playing on into the next tests.
  ASSERT_EQ(RunLua(L,
                   "status = player.Status\n"
                   "stopped = player:Stop()"),
            "");
  ExpectGlobals(L, {{"status", "3"}, {"stopped", "true"}});
}

TEST_F(MusicModuleTest, SelectThenIterateTheCurrentList) {
  // Select fills the database's current list, while GetList hands its result straight back. The
  // tree is built in two steps: a nil parent gives the artists Ana and Bo, then passing row 0
  // opens Ana and puts her rows below her. That makes "Ana,AllSongs,Sky,Bo", where row 1 is
  // AllSongs and its Parent is Ana.
  ASSERT_EQ(RunLua(L,
                   "db = MusicDatabase()\n"
                   "where = MusicWhereConditions()\n"
                   "where:AddCondition('Bo')\n"
                   "selected = db:Select(VID_SONGS_OF_ARTIST, where)\n"
                   "bo = titles(db:GetCurMusicList())\n"
                   "count = db.Count\n"
                   "kind = swig_type(db.CurMusicList)\n"
                   "none = titles(db:GetList(VID_SONGS_OF_ARTIST, MusicWhereConditions()))\n"
                   "db:SelectGroup(VID_GENRES, FID_SONG_GENRE, MusicWhereConditions())\n"
                   "genres = titles(db.CurGroupList)\n"
                   "tree = MusicWhereConditions()\n"
                   "tree:AddIntCondition(VID_ARTISTS)\n"
                   "db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, nil)\n"
                   "db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, db.CurTreeGroupList:GetItem(0))\n"
                   "rows = titles(db.CurTreeGroupList)\n"
                   "parent = db.CurTreeGroupList:GetItem(1).Parent.Title"),
            "");
  ExpectGlobals(L, {{"selected", "true"},
                    {"bo", "Three,Four"},
                    {"count", "2"},
                    {"kind", "Lumvik::database::IQueryResult<Lumvik::database::MusicInfo > *"},
                    {"none", ""},
                    {"genres", "Jazz,Pop"},
                    {"rows", "Ana,AllSongs,Sky,Bo"},
                    {"parent", "Ana"}});
  // The same empty conditions that make GetList return an empty list make Select raise an error.
  // Argument numbers count the object before the colon as 1, so the conditions of db:Select are
  // argument 3; the call with a dot passes db itself as argument 1.
  ExpectErrors(L, {{"db:Select(VID_SONGS_OF_ARTIST, MusicWhereConditions())", "parameter error."},
                   {"db:Select(VID_SONGS_OF_ARTIST, MusicBrowseStackData())", "Invalid argument 3"},
                   {"MusicPlayer_Instance().GetStatus(db)", "Invalid argument 1"}});
}

TEST_F(MusicModuleTest, ShuffleOffRestoresThePlayOrder) {
  // Empty conditions are accepted for this view and select all four songs. The order is read only
  // after shuffle is off again, because a shuffled order can't be predicted and might even equal
  // the plain one.
  ASSERT_EQ(RunLua(L,
                   "player = MusicPlayer_Instance()\n"
                   "db = player:Database()\n"
                   "db:Select(VID_SONGS_OF_TYPE, MusicWhereConditions())\n"
                   "local function order()\n"
                   "  local t = {}\n"
                   "  for i = 0, db.Count - 1 do t[#t + 1] = db:GetIndexForShuffle(i) end\n"
                   "  return table.concat(t, ',')\n"
                   "end\n"
                   "player:SetShuffle(true)\n"
                   "on = player.Shuffle\n"
                   "player:SetShuffle(false)\n"
                   "off = player.Shuffle\n"
                   "restored = order()\n"
                   "first = player:GetSongTitle(0)\n"
                   "outside = player:GetSongTitle(99)"),
            "");
  // With shuffle off, each index maps to itself. A title asked for past the end, index 99 of 4, is
  // an empty string and not an error.
  ExpectGlobals(L, {{"on", "true"}, {"off", "false"}, {"restored", "0,1,2,3"}, {"outside", ""}});
  EXPECT_NE(Global(L, "first"), "");
}

TEST_F(MusicModuleTest, BrowseStackConfigAndHelpers) {
  // Peek and Pop on an empty stack give nil. Each pushed record is a local of the loop, so the
  // collection after it proves that the stack doesn't depend on the script's references. The stack
  // is one instance for the process and is cleared before the test ends.
  ASSERT_EQ(RunLua(L,
                   "stack = MusicBrowseStack_Instance()\n"
                   "emptyAtFirst = stack.empty\n"
                   "peeked = tostring(stack:Peek())\n"
                   "popped = tostring(stack:Pop())\n"
                   "for _, value in ipairs({'a', 'b'}) do\n"
                   "  local data = MusicBrowseStackData()\n"
                   "  data.Value = value\n"
                   "  stack:Push(data)\n"
                   "end\n"
                   "collectgarbage()\n"
                   "joined = stack:Serialize()\n"
                   "top = stack:Pop().Value\n"
                   "stack:Clear()\n"
                   "skip = MusicConfig_Instance():GetSetting(CONFIG_WHEEL_SKIP_VALUE)\n"
                   "andValue = MusicHelper_LogicAnd(6, 3)\n"
                   "quotient = MusicHelper_IntDevide(7, 2)\n"
                   "time = MusicHelper_FormatTime(3599)\n"
                   "info = MusicPropertyInfo()\n"
                   "filename = info.Filename\n"
                   "constants = MP_STATUS_PLAYING .. ',' .. VID_SONGS_INFO_OF_PLAYLIST .. ',' .. FID_SONG_ALBUM_ART\n"),
            "");
  // Serialize joins from the bottom up, so "a" pushed before "b" gives "a|b" and Pop returns "b".
  // LogicAnd works on bits: 6 and 3 are 110 and 011, which share 010, or 2. IntDevide drops the
  // fraction of 3.5, and 3599 seconds are 59 times 60 plus 59.
  ExpectGlobals(L, {{"emptyAtFirst", "true"},
                    {"peeked", "nil"},
                    {"popped", "nil"},
                    {"joined", "a|b"},
                    {"top", "b"},
                    {"skip", "10"},
                    {"andValue", "2"},
                    {"quotient", "3"},
                    {"time", "59:59"},
                    {"filename", ""},
                    {"constants", "3,28,1024"}});
  ExpectErrors(L, {{"MusicHelper_GetStringWidth(MusicInfo(), 'x')", "Invalid argument 1"}});
}

// Records and rows a script keeps read their last values whatever the
// database does to its lists; a row whose parent row let it go has no
// parent. A kept row keeps the list it came from, and that list the row's
// parent, after the database moved on to a new list.
TEST_F(MusicModuleTest, KeptRecordsOutliveTheirLists) {
  // These are globals because the cases below run as separate chunks and share them.
  ASSERT_EQ(RunLua(L,
                   "db = MusicDatabase()\n"
                   "where = MusicWhereConditions()\n"
                   "where:AddCondition('Bo')\n"
                   "other = MusicWhereConditions()\n"
                   "other:AddCondition('Ana')\n"
                   "tree = MusicWhereConditions()\n"
                   "tree:AddIntCondition(VID_ARTISTS)"),
            "");
  // Each case lists what to hold, what to drop, an expression and its value. The cases run in
  // order and build on each other. The first leaves Ana's songs selected, so index 1 in the second
  // is "Two". The fourth holds nothing new: it goes on with the row of the third, drops its parent
  // and replaces the list. The fifth opens the same parent twice, so the parent gets new rows and
  // the old row's Parent becomes nil.
  swigtest::ExpectKept(
      L, {{"db:Select(VID_SONGS_OF_ARTIST, where)\nsong = db:GetCurMusicList():GetItem(0)",
           "db:Select(VID_SONGS_OF_ARTIST, other)", "song.Title", "Three"},
          {"song = db.CurMusicList:GetItem(1)", "db = MusicDatabase()", "song.Title", "Two"},
          {"db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, nil)\n"
           "db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, db.CurTreeGroupList:GetItem(0))\n"
           "row = db.CurTreeGroupList:GetItem(1)\nparent = row.Parent",
           "", "row.Title .. ' ' .. row.Parent.Title", "AllSongs Ana"},
          {"", "parent = nil\ncollectgarbage()\ndb:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, nil)",
           "row.Title .. ' ' .. row.Parent.Title", "AllSongs Ana"},
          {"parent = db.CurTreeGroupList:GetItem(0)\n"
           "db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, parent)\n"
           "row = db.CurTreeGroupList:GetItem(1)",
           "db:SelectTreeGroup(VID_ARTISTS, FID_SONG_ARTIST, tree, parent)", "row.Title .. ' ' .. tostring(row.Parent)",
           "AllSongs nil"},
          {"database = MusicPlayer_Instance():Database()", "", "swig_type(database)",
           "Lumvik::database::MusicDatabase *"}});
}

}  // namespace
