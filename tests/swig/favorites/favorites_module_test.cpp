// Page scripts reading web favourites through "favorites_svc": the Load
// overloads, records and collections that outlive reloads, and staleness.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/launch/script_modules.h"
#include "molvo/list.h"
#include "platform/lua/state.h"
#include "swig/core/core_module.h"
#include "swig/favorites/favorites_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/script_list.h"
#include "tests/support/shell_fixture.h"

namespace {

using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Checks the favorites_svc bindings by loading a small hotlist file from Lua and reading the
// resulting records. The same text serves two fixtures: one with a bare Lua state, the other with
// a movie whose list shows the favourites as rows. It holds three links with IDs 1, 3 and 4; the
// second lies inside a folder that the lone dash closes, so a load that skips folders gives One
// and Four. The loader, its collections and single records are dropped in varying orders to prove
// that what a script keeps stays readable.
const char kHotlist[] =
    "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n"
    "#URL\n\tID==1\n\tNAME==One\n\tURL==http://one/\n\n"
    "#FOLDER\n\tID==2\n\tNAME==Folder\n\n"
    "#URL\n\tID==3\n\tNAME==Inside\n\tURL==http://inside/\n\n-\n\n"
    "#URL\n\tID==4\n\tNAME==Four\n\tURL==http://four/\n";

class FavoritesModuleTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    // The temporary stream is flushed and closed at the end of this statement, so the whole file
    // is on disk before any load. Binary mode keeps the line breaks as written.
    std::ofstream(root_ / "hotlist.adr", std::ios::binary) << kHotlist;
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "favorites_svc", Lumvik::Bindings::kFavoritesModule.open);
    // The path is escaped twice, once for C++ and once for Lua, so the loader receives
    // \hotlist.adr, the file just written at the root. The loader stays global because later
    // chunks use it.
    ASSERT_EQ(RunLua(L, "require 'favorites_svc'\nloader = OperaFavoriteLoader('\\\\hotlist.adr')"), "");
  }
  void TearDown() override {
    CloseLuaState(L);
    RegistryFixture::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(FavoritesModuleTest, LoadOverloadsByArgumentCount) {
  // The helper returns 'nil' for a missing collection and an empty string for one without items,
  // so the two cannot be confused. Indexes start at 0, hence the loop to GetCount() - 1. The limit
  // 2.9 is cut to 2, giving One,Inside; rounding up to 3 would have let Four through as well.
  ASSERT_EQ(RunLua(L,
                   "local function names(c)\n"
                   "  if c == nil then return 'nil' end\n"
                   "  local t = {}\n"
                   "  for i = 0, c:GetCount() - 1 do t[#t + 1] = c:GetItem(i).Name end\n"
                   "  return table.concat(t, ',')\n"
                   "end\n"
                   "all = names(loader:Load())\n"
                   "skipped = names(loader:Load(true))\n"
                   "two = names(loader:Load(false, 2.9))\n"
                   "kind = swig_type(loader:Load())\n"
                   "missing = names(OperaFavoriteLoader('\\\\none.adr'):Load())"),
            "");
  ExpectGlobals(L, {{"all", "One,Inside,Four"},
                    {"skipped", "One,Four"},
                    {"two", "One,Inside"},
                    {"kind", "Lumvik::SimpleCollection<Lumvik::Services::WebFavorites::WebFavorite > *"},
                    {"missing", "nil"}});
  // The first call has one argument too many for the overloads, and its message names
  // WebFavoriteLoader although the object is an OperaFavoriteLoader. The second uses a dot, so the
  // collection takes the loader's place as argument 1.
  swigtest::ExpectErrors(L,
                         {{"loader:Load(true, 1, 2)", "No matching function for overloaded 'WebFavoriteLoader_Load'"},
                          {"loader.Load(SimpleCollectionWebFavorite())", "Invalid argument 1"}});
}

TEST_F(FavoritesModuleTest, RecordsAndCollectionsOutliveTheirLoaderAndReloads) {
  // Index 2 of the full load is Four. The record must survive the loss of its collection, a second
  // load with a limit of 0 and the loss of the loader. The new Id is still 40 when read through
  // another collection, and index 1 of that one-item collection gives nil.
  ASSERT_EQ(RunLua(L,
                   "local first = loader:Load()\n"
                   "item = first:GetItem(2)\n"

                   "first = nil\n"
                   "loader:Load(true, 0)\n"
                   "loader = nil\n"
                   "collectgarbage()\n"
                   "url = item.Url\n"
                   "item.Id = 40\n"
                   "id = item.Id\n"
                   "created = swig_type(item.Created)\n"
                   "local own = SimpleCollectionWebFavorite()\n"
                   "own:AddItem(item)\n"
                   "copied = own:GetCount() .. ' ' .. own:GetItem(0).Name .. ' ' .. own:GetItem(0).Id\n"
                   "beyond = tostring(own:GetItem(1))"),
            "");
  ExpectGlobals(
      L,
      {{"url", "http://four/"}, {"id", "40"}, {"created", "FILETIME *"}, {"copied", "1 Four 40"}, {"beyond", "nil"}});
}

TEST_F(FavoritesModuleTest, StaleAfterTheFileIsWritten) {
  // A loader that has not loaded anything yet reports fresh data, not stale data.
  ASSERT_EQ(RunLua(L, "before = loader:IsDataStaleSinceLoad()\nloader:Load()\nafter = loader:IsDataStaleSinceLoad()"),
            "");
  // Access and modification times are both moved to 2000000000 seconds, in 2033, so the file looks
  // newer than the load without any waiting. The contents stay the same: the time alone makes the
  // data stale.
  const timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "hotlist.adr").c_str(), later, 0), 0);
  ASSERT_EQ(RunLua(L, "touched = loader:IsDataStaleSinceLoad()"), "");
  ExpectGlobals(L, {{"before", "false"}, {"after", "false"}, {"touched", "true"}});
}

// A favourite kept from a collection reads its values whatever happens to
// the collection and the loader.
TEST_F(FavoritesModuleTest, KeptFavoritesOutliveTheirCollection) {
  // Rows run in order and share globals: the last one reuses the record kept by the second, after
  // loader has been cleared. In the first row the collection grows by 64 entries, so a record that
  // depended on the collection's old storage would fail here.
  swigtest::ExpectKept(
      L, {{"all = loader:Load()\nkept = all:GetItem(0)", "for i = 1, 64 do all:AddItem(kept) end", "kept.Name", "One"},
          {"kept = loader:Load():GetItem(2)", "loader = nil", "kept.Url", "http://four/"},
          {"own = SimpleCollectionWebFavorite()\nown:AddItem(kept)\nkept = own:GetItem(0)", "own = nil", "kept.Name",
           "Four"}});
}

// Favourites shown in a list: the rows' handlers get each favourite as a
// record of its own, which a script keeps reading after the list is given
// a fresh load and the old collection is gone.
class FavoriteRowsTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Write("hotlist.adr", kHotlist);
    // This state belongs to the movie, so the fixture does not close it and has to clear its own
    // globals in TearDown instead.
    L = movie_->GetLuaState();
    ASSERT_TRUE(L);
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
    Lumvik::PreloadScriptModule(L, "favorites_svc", Lumvik::Bindings::kFavoritesModule.open);
    ASSERT_EQ(RunLua(L, "require 'favorites_svc'\nloader = OperaFavoriteLoader('\\\\hotlist.adr')"), "");
  }
  void TearDown() override {
    // Drops the generator and the kept records while the movie still exists. The second collection
    // picks up what the first one's finalisers let go.
    ASSERT_EQ(RunLua(L, "generator = nil; kept = nil; held = nil; collectgarbage(); collectgarbage()"), "");
    ShellTest::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(FavoriteRowsTest, RowHandlersReadTheirFavoritesAcrossARefresh) {
  molvo::List list(u"list");
  swigtest::ShowScriptList(L, list, movie_.get());
  // The handler is connected before the generator is given to the list, so no row can be created
  // unheard. Each call overwrites kept, which therefore ends as the last favourite, Four.
  ASSERT_EQ(RunLua(L,
                   "generator = LibraryGeneratorWebFavorite(loader:Load(), molvo.movie, 'Main', 1)\n"
                   "rows = ''\n"
                   "generator.ItemCreated:Connect(function(favorite, row)\n"
                   "  rows = rows .. favorite.Id .. ' ' .. favorite.Name .. ' ' .. favorite.Url .. ';'\n"
                   "  kept = favorite\n"
                   "end)\n"
                   "list:SetGenerator(generator)"),
            "");
  list.Update();
  EXPECT_EQ(swigtest::Global(L, "rows"), "1 One http://one/;3 Inside http://inside/;4 Four http://four/;");
  // The reference is copied to held because kept changes whenever another row is created. The
  // replacement load is limited to one item, One, so Four is absent from the new collection and
  // must live on by itself.
  swigtest::ExpectKept(L, {{"held = kept", "generator.Collection = loader:Load(true, 1)",
                            "held.Name .. ' ' .. held.Url", "Four http://four/"}});
  // The list is a local that ends with this test body, while the generator stays in a Lua global
  // until TearDown, so they are parted here.
  ASSERT_EQ(RunLua(L, "list:SetGenerator(nil)"), "");
}

}  // namespace
