// Page scripts driving navigation, dialogs, soft keys and the application
// through the core module, on test movies of the engine stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/application/application.h"
#include "app/application/test_control.h"
#include "app/dialogs/dialog_item.h"
#include "app/softkeys/softkey.h"
#include "foundation/binding/binding.h"
#include "molvo/list.h"
#include "molvo_base/debug.h"
#include "platform/registry/registry.h"
#include "services/store/store.h"
#include "swig/core/core_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/script_list.h"
#include "tests/swig/core/core_module_fixture.h"

namespace {

using swigtest::Global;
using swigtest::RunLua;

// Puts a plain pointer into a global, without the holder that Publish uses. WheelEventAttributes
// passes the address of a local variable, so the object has to outlive the script's uses of it.
template <class T>
void SetGlobal(lua_State* L, const char* name, T* object) {
  // The type record follows from T and not from the object's real class, so the caller can choose
  // the face: SetGlobal<ICollection<DialogItem>> converts a DialogItemCollection to that base
  // before it is pushed.
  swigrt::PushObject(L, object, swigrt::TypeOf<T>(), false);
  lua_setglobal(L, name);
}

// The global `name` as the shell hands `object` to scripts.
template <class T>
void Publish(lua_State* L, const char* name, T* object) {
  // The holder lets a script keep the global after the object has gone: in the lifetime cases
  // nav:GetTitle() then ends with "Invalid argument 1".
  calvane::HoldInScript(object).Push(L);
  lua_setglobal(L, name);
}

class CoreScriptTest : public CoreModuleTest {
 protected:
  // The base class has to run first, because L exists and the module is open only after it.
  void SetUp() override {
    CoreModuleTest::SetUp();
    Publish(L, "nav", &navigation());
    Publish(L, "dialogs", &dialogs());
  }
  // The global `list` is `list` (100 pixels wide, items of 50) and `items` the menu dialog's items.
  void ShowMenuItemsIn(molvo::List& list, std::int32_t height) {
    // The list must be the script's global `list` before a test's script calls list:SetGenerator.
    swigtest::ShowScriptList(L, list, movie_.get(), height);
    ASSERT_EQ(Script("local request = dialogs:GetDialog(URL('Lumvik://System\\\\menu.dlg'))\n"
                     "items = dialogs:GetDialogTree(request:GetDialog()):GetChildren()\n"
                     "dialogs:CancelCurrentRequests()"),
              "");
  }
};

// One journey in three legs: to page b, on to page c, and back to b. Each leg needs its Update
// before the next script can see the new current request.
TEST_F(CoreScriptTest, ScriptNavigatesAndReadsRequestsAndPages) {
  // The new opacity is read back in the same script, so the setter has to take effect at once and
  // not at the next update.
  ASSERT_EQ(Script("moved = nav:Navigate(URL('Lumvik://Home\\\\b.page'))\n"
                   "opacity = nav.TabTrayOpacity\n"
                   "changes = 0\n"
                   "nav.OnTabVisibilityChanged:Connect(function() changes = changes + 1 end)\n"
                   "nav.TabVisibility = nav.TabVisibility\n"
                   "nav.TabTrayOpacity = 0.5\n"
                   "half = nav:GetTabTrayOpacity()"),
            "");
  Update(4);
  EXPECT_EQ(Value("moved"), "true");
  EXPECT_EQ(Value("opacity"), "100");
  EXPECT_EQ(Value("changes"), "1");  // fired although the value did not change
  EXPECT_EQ(Value("half"), "0.5");
  // The shell keeps the opacity as a fixed-point number with 16 fraction bits: 0.5 * 65536 = 32768
  // = 1 << 15.
  EXPECT_EQ(navigation().GetTabTrayOpacity(), 1 << 15);

  // Before First the iterator stands on no page and gives key 0 and a nil value. First does not
  // use up an entry, so a loop that begins with Next still meets page 1.
  ASSERT_EQ(Script("local request = nav.CurrentRequest\n"
                   "kind = swig_type(request)\n"
                   "title = request.Page.Title\n"
                   "where = request.URL:ToString()\n"
                   "path = request:GetPage():GetPath():ToString()\n"
                   "level = request.PageGroup.Level\n"
                   "hasPrevious = request.HasPreviousRequest\n"
                   "local pages = request.PageGroup:GetOrderedPages()\n"
                   "count = pages:GetCount()\n"
                   "local keys = {}\n"
                   "emptyKey = pages:GetKey(); emptyValue = tostring(pages:GetValue())\n"
                   "first = pages:First()\n"
                   "while pages:Next() do keys[#keys + 1] = pages:GetKey() .. pages:GetValue().Title end\n"
                   "walk = table.concat(keys, ',')\n"
                   "again = tostring(pages:Next()) .. pages:GetKey()\n"
                   "moved = nav:Navigate(URL('Lumvik://Home\\\\c.page'), true, false)"),
            "");
  EXPECT_EQ(Value("kind"), "Lumvik::Request *");
  EXPECT_EQ(Value("title"), "B");
  EXPECT_EQ(Value("where"), "Lumvik://Home\\b.page?mode=page&theme=dark");  // with the component's query
  EXPECT_EQ(Value("path"), "Lumvik://Home\\b.page");
  EXPECT_EQ(Value("level"), "1");
  EXPECT_EQ(Value("count"), "4");
  EXPECT_EQ(Value("emptyKey"), "0");
  EXPECT_EQ(Value("emptyValue"), "nil");
  EXPECT_EQ(Value("first"), "true");
  // Key and title joined for each of the four pages; the fourth has an empty title and leaves only
  // its key.
  EXPECT_EQ(Value("walk"), "1A,2B,3C,4");
  // The walk ended with a Next that returned false. One more Next starts over and stands on key 1
  // again, so a script must stop at the first false.
  EXPECT_EQ(Value("again"), "true1");
  swigtest::ExpectErrors(L, {{"nav.CurrentRequest.Page.Title = 'x'", "Attempt to set immutable variable: Title"}});
  Update(4);
  EXPECT_EQ(Current(), "Lumvik://Home\\c.page");

  ASSERT_EQ(Script("back = nav:NavigateBack()"), "");
  Update(4);
  EXPECT_EQ(Value("back"), "true");
  EXPECT_EQ(Current(), "Lumvik://Home\\b.page");
  ASSERT_EQ(Script("nav:PushOntoHistory(nil); nav:PushOntoHistory(WebURL('Lumvik://Home\\\\a.page'))"), "");
  // Two pushes, one entry: the nil left nothing in the history, and the entry that is there is
  // a.page.
  ASSERT_EQ(navigation().GetHistory().size(), 1u);
  EXPECT_EQ(shelltest::Utf8(navigation().GetHistory().back().ToString()), "Lumvik://Home\\a.page");
}

// Argument numbers count the object before the colon as number 1, so nav:Navigate(dialogs)
// complains about argument 2, while nav.Navigate(nil, ...) puts nil in the object's place and
// complains about argument 1. A count of arguments that fits no overload gives the "No matching
// function" text instead. GetDialogTree(nil) gets the same message as a dialog of the wrong kind.
TEST_F(CoreScriptTest, WrongCallsEndTheScriptWithExactMessages) {
  swigtest::ExpectErrors(
      L, {
             {"nav:Navigate()", "No matching function for overloaded 'Navigation_Navigate'"},
             {"nav:Navigate(URL('a'), true, false, 1)", "No matching function for overloaded 'Navigation_Navigate'"},
             {"nav.Navigate(nil, URL('Lumvik://Home\\\\b.page'))", "Invalid argument 1"},
             {"nav.NavigateBack(dialogs)", "Invalid argument 1"},
             {"nav:Navigate(dialogs)", "Invalid argument 2"},
             {"nav:Navigate(nil)", "Invalid argument 2"},
             {"nav.CurrentRequest = nil", "Attempt to set immutable variable: CurrentRequest"},
             {"dialogs:GetDialogTree(dialogs:GetDialog(URL('Lumvik://System\\\\confirm.dlg')):GetDialog())",
              "Dialog passed is not a SimpleDialog."},
             {"dialogs:GetDialogTree(nil)", "Dialog passed is not a SimpleDialog."},
             {"Softkey('only text')", "No matching function for overloaded 'new_Softkey'"},
         });
  EXPECT_EQ(Value("Navigation"), "nil");  // no constructor: not a global
  EXPECT_EQ(Value("NavigateDirection_Arbitrary"), "6");
}

// Scripts may read an event attribute again and again and compare the results, so == and
// swig_equals must both say yes for one event and no for two different ones.
TEST_F(CoreScriptTest, EventAttributesAreTypedFacesAndOneEventComparesEqual) {
  ASSERT_EQ(Script("local face = nav.OnNavigate\n"
                   "kind = swig_type(face)\n"
                   "same = face == nav.OnNavigate and swig_equals(face, nav.OnNavigate)\n"
                   "other = face == nav.OnTitleChanged or swig_equals(face, nav.OnTitleChanged)\n"
                   "connected = face:Connect(function() navigated = true end)"),
            "");
  EXPECT_EQ(Value("kind"), "calvane::detail::ILuaEvent *");
  EXPECT_EQ(Value("same"), "true");
  EXPECT_EQ(Value("other"), "false");
  EXPECT_EQ(Value("connected"), "true");
  // Connecting has not yet set `navigated`; only a real navigation fires the event and runs the
  // handler.
  NavigateAndSettle(u"Lumvik://Home\\b.page");
  EXPECT_EQ(Value("navigated"), "true");
}

// Kept outside the fixture because Collect is a plain function, connected by its address, and has
// no object to store lines in. The tests of this suite share it, so SetUp empties it.
std::vector<std::string> traced;
void Collect(BString text) { traced.push_back(shelltest::Utf8(text)); }

// The trace lines that contain `part`.
std::vector<std::string> TracedWith(const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : traced) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

class ScriptErrorTest : public CoreScriptTest {
 protected:
  // Clearing comes after the base SetUp, so lines traced while the shell starts up are not counted
  // by the tests.
  void SetUp() override {
    CoreScriptTest::SetUp();
    traced.clear();
    molvo::Debug::OnTrace.ConnectFunction(&Collect);
  }
  void TearDown() override {
    // Disconnected before the shell is torn down, so nothing traced during the teardown reaches
    // `traced`.
    molvo::Debug::OnTrace.DisconnectFunction(&Collect);
    CoreScriptTest::TearDown();
  }
  // Gives the Softkey behind a script global. The reference stays good after the pop because the
  // global still holds the object, so the script must not overwrite that global while the test
  // uses it.
  Lumvik::Softkey& SoftkeyGlobal(const char* name) {
    lua_getglobal(L, name);
    auto* key = swigrt::ReadPointer<Lumvik::Softkey>(L, -1);
    lua_pop(L, 1);
    EXPECT_TRUE(key);
    return *key;
  }
};

TEST_F(ScriptErrorTest, FailingHandlersAndSoftkeyCallbacksAreTracedWithATraceback) {
  // The error is raised inside a named local function, called without return so that it is no tail
  // call and its frame stays on the stack. The traceback can then be checked for "in function
  // 'fails'".
  ASSERT_EQ(Script("local function fails(text) error(text) end\n"
                   "nav.OnTitleChanged:Connect(function() fails('handler boom') end)\n"
                   "key = Softkey('Menu', function(context) fails('softkey boom ' .. context) end, 'ctx')"),
            "");
  navigation().SetTitle(u"title");
  // Press runs the script's callback with the softkey's context 'ctx', hence the text "softkey
  // boom ctx" looked for below.
  SoftkeyGlobal("key").Press();

  const auto handler = TracedWith("handler boom");
  ASSERT_EQ(handler.size(), 1u);
  // rfind with position 0 can only match at the very start, so this tests for the prefix without
  // searching the whole line.
  EXPECT_EQ(handler[0].rfind("Lua error: ", 0), 0u) << handler[0];
  EXPECT_NE(handler[0].find("stack traceback:"), std::string::npos) << handler[0];
  EXPECT_NE(handler[0].find("in function 'fails'"), std::string::npos) << handler[0];
  EXPECT_EQ(TracedWith("softkey boom ctx").size(), 1u);
  EXPECT_EQ(lua_gettop(L), 0) << "nothing is left on the stack";
}

// Covers three generators on one list in turn: one whose hooks build headers and items in script,
// one whose group function fails, and one that takes its components from a library. Each replaces
// the one before it through SetGenerator.
TEST_F(ScriptErrorTest, ScriptGroupsAListThroughASequentialGeneratorWithItsHooks) {
  molvo::List list(u"list");
  ShowMenuItemsIn(list, 200);
  // The hooks hand results back through out parameters, written as handled:set(true) or
  // handled.value = true. `make` looks up the global `generator` when it runs, which is why it may
  // be defined before the generator exists. `refused` returns the message of a call that must
  // fail. `kept = size` saves an out parameter beyond its call on purpose, for the check further
  // down.
  ASSERT_EQ(Script("local function refused(f) local ok, message = pcall(f) return message end\n"
                   "local function make(item, entry, handled)\n"
                   "  wrongEntry = wrongEntry or refused(function() entry:set(handled) end)\n"
                   "    .. '|' .. refused(function() entry.value = 5 end)\n"
                   "  entry.value = generator:CreateComponentFromLibrary(molvo.movie, 'Main', 1)\n"
                   "  handled:set(true)\n"
                   "end\n"
                   "local function allow(handled) handled.value = true return true end\n"
                   "generator = LUASequentialGeneratorDialogItem(items)\n"
                   "generator.GroupFunction:Connect(function(current, previous)\n"
                   "  return current.Name ~= previous.Name and 1 or 0\n"
                   "end)\n"
                   "generator.ExtendCanCreateHeaders:Connect(allow)\n"
                   "generator.ExtendInternalCreateHeader:Connect(make)\n"
                   "generator.ExtendInternalCreateNode:Connect(make)\n"
                   "generator.ExtendInternalGetHeaderSize:Connect(function(a, b, proposed, position, size, handled)\n"
                   "  wrongSize = refused(function() size:set(handled) end)\n"
                   "  size.value = Vector3F(proposed.x, 10)\n"
                   "  handled.value = true\n"
                   "  kept = size\n"
                   "end)\n"
                   "made = ''\n"
                   "generator.HeaderCreated:Connect(function(item) made = made .. 'header ' .. item.Name .. ';' end)\n"
                   "generator.ItemCreated:Connect(function(item, entry) made = made .. item.Name .. ';' end)\n"
                   "list:SetGenerator(generator)"),
            "");
  list.Update();
  // The group function gives 1 where the name differs from the previous item's. "one" and "two"
  // differ, so each item gets its own header, and the header comes before its item.
  EXPECT_EQ(Value("made"), "header one;one;header two;two;");
  // The hook tried to store `handled` where a list item belongs. Both ways of writing are refused,
  // each under its own function name, and the value counts as argument 2 because the out parameter
  // itself is argument 1.
  EXPECT_EQ(Value("wrongEntry"),
            "Error in out_paramIListItemp_2_set, expected a molvo::IListItem * at argument number 2\n|"
            "Error in out_paramIListItemp_2_value_set, expected a molvo::IListItem * at argument number 2\n");
  EXPECT_EQ(Value("wrongSize"),
            "Error in out_paramVector3F_2_set, expected a molvo::Vector3F * at argument number 2\n");
  // Indexes outside the list, here -1 and 99, give nil and no error. Reading kept.value has to
  // fail, because an out parameter is valid only during the call that passed it in.
  ASSERT_EQ(Script("data = generator:GetDataByRealizedIndex(0).Name .. tostring(generator:GetDataByRealizedIndex(-1))\n"
                   "  .. tostring(generator:GetDataByRealizedIndex(99))\n"
                   "local ok, message = pcall(function() return kept.value end)\n"
                   "stale = tostring(ok) .. ' ' .. message"),
            "");
  EXPECT_EQ(Value("data"), "onenilnil");
  EXPECT_NE(Value("stale").find("false"), std::string::npos);
  EXPECT_NE(Value("stale").find("out_param used after its call"), std::string::npos) << Value("stale");

  // A failing group function counts as the same group: one header only.
  ASSERT_EQ(Script("broken = LUASequentialGeneratorDialogItem(items)\n"
                   "broken.GroupFunction:Connect(function() error('group boom') end)\n"
                   "broken.ExtendCanCreateHeaders:Connect(function(handled) handled.value = true return true end)\n"
                   "headers = 0\n"
                   "broken.HeaderCreated:Connect(function() headers = headers + 1 end)\n"
                   "list:SetGenerator(broken)"),
            "");
  list.Update();
  EXPECT_EQ(Value("headers"), "1");
  const auto failed = TracedWith("group boom");
  // The number of failures is left open; the check only makes sure there is a line before
  // failed[0] is read.
  ASSERT_FALSE(failed.empty());
  EXPECT_NE(failed[0].find("stack traceback:"), std::string::npos) << failed[0];

  // SetHeaderComponent takes a string or a number as its last argument; leaving it out matches no
  // overload. The empty string and 7 are both accepted as calls, and both return false.
  ASSERT_EQ(Script("library = SequentialLibraryGeneratorDialogItem(items, molvo.movie, 'Main', 1)\n"
                   "local ok, message = pcall(library.SetHeaderComponent, library, molvo.movie, 'Main')\n"
                   "overload = message\n"
                   "cleared = tostring(library:SetHeaderComponent(molvo.movie, 'Main', ''))\n"
                   "  .. tostring(library:SetHeaderComponent(molvo.movie, 'Main', 7))\n"
                   "list:SetGenerator(nil)"),
            "");
  EXPECT_NE(Value("overload")
                .find("No matching function for overloaded 'SequentialLibraryGeneratorDialogItem_SetHeaderComponent'"),
            std::string::npos)
      << Value("overload");
  EXPECT_EQ(Value("cleared"), "falsefalse");
  // SetGenerator(nil) takes the realized items off the list at once, without another Update.
  EXPECT_TRUE(list.GetChildren().empty());
}

TEST_F(ScriptErrorTest, AHandlerThatNeverEndsIsStoppedAndTheShellGoesOn) {
  // Set before any handler runs, so the endless loop is cut off after 50 ms. The message checked
  // below repeats this number, so the two must change together.
  molvo::testing::SetScriptCallBound(std::chrono::milliseconds(50));
  // The order of connecting matters: the endless handler comes first, so the counter behind it
  // proves that stopping one handler does not end the firing.
  ASSERT_EQ(Script("titles = 0\n"
                   "nav.OnTitleChanged:Connect(function() while true do end end)\n"
                   "nav.OnTitleChanged:Connect(function() titles = titles + 1 end)"),
            "");
  navigation().SetTitle(u"title");
  EXPECT_EQ(TracedWith("the script ran longer than 50 ms and was stopped").size(), 1u);
  EXPECT_EQ(Value("titles"), "1") << "the firing goes on with the next handler";

  NavigateAndSettle(u"Lumvik://Home\\b.page");
  EXPECT_EQ(Current(), "Lumvik://Home\\b.page");
  EXPECT_TRUE(app_.inputEnabled);
  // The earlier SetTitle gave one such line, so two or more means the handler was called and
  // stopped again while the page still came in.
  EXPECT_GE(TracedWith("ran longer").size(), 2u) << "the navigation's title changes met the handler again";
}

// Follows one dialog from Show to its exit. GetURL hands out a copy: setting x to 2 on it leaves
// the request's own address at x=1, which gives "false1".
TEST_F(CoreScriptTest, ScriptShowsAndExitsADialog) {
  ASSERT_EQ(Script("request = dialogs:GetDialog(URL('Lumvik://System\\\\confirm.dlg?x=1'))\n"
                   "exits = 0\n"
                   "request.OnExit:Connect(function(r) exits = exits + 1; exitedWith = r.Result.ExitType end)\n"
                   "request:Show()\n"
                   "showing = dialogs:CurrentlyShowingDialog()\n"
                   "dialogType = request:GetType()\n"
                   "local copy = request:GetURL(); copy:SetParameter('x', '2')\n"
                   "fresh = tostring(swig_equals(copy, request:GetURL())) .. request.URL:GetParameter('x')\n"
                   "request.Result.UserValue = 'picked'\n"
                   "request:Exit(DialogExitType_Cancel)\n"
                   "request:Exit(DialogExitType_OK)\n"
                   "value = request:GetResult():GetUserValue()"),
            "");
  Update(4);
  EXPECT_EQ(Value("showing"), "true");
  // The value of DialogType_Custom.
  EXPECT_EQ(Value("dialogType"), "0");
  EXPECT_EQ(Value("fresh"), "false1");
  EXPECT_EQ(Value("value"), "picked");
  EXPECT_EQ(Value("exits"), "1");
  // 1 is DialogExitType_Cancel, from the first call. The exit is also reported only once, however
  // often Exit is called.
  EXPECT_EQ(Value("exitedWith"), "1");  // the second Exit changed nothing
}

TEST_F(CoreScriptTest, ScriptWalksASimpleDialogTree) {
  ASSERT_EQ(Script("local request = dialogs:GetDialog(URL('Lumvik://System\\\\menu.dlg'))\n"
                   "local root = dialogs:GetDialogTree(request:GetDialog())\n"
                   "children = root:GetChildren()\n"
                   "rootInfo = tostring(root.HasChildren) .. root.Title .. swig_type(children)\n"
                   "dialogs:CancelCurrentRequests()"),
            "");
  EXPECT_EQ(Value("rootInfo"), "trueRootLumvik::DialogItemCollection *");
  lua_getglobal(L, "children");
  // The record holds an untyped pointer, so this cast is right only if the object really is a
  // DialogItemCollection; the type name at the end of rootInfo was checked for that just before.
  auto* children = static_cast<Lumvik::DialogItemCollection*>(swigrt::ToRecord(L, -1)->ptr);
  lua_pop(L, 1);
  // The explicit base type makes `items` the same collection seen through its interface, while
  // `children` keeps the derived type. The script below uses both.
  SetGlobal<::ICollection<Lumvik::DialogItem>>(L, "items", children);
  // The tree has two items, so index 1 is the last, and 2 or -1 gives nil. A leaf reports no
  // children and returns nil for them. viaCast takes the interface's GetItem from the metatable
  // and calls it on the derived object, so the binding has to convert `children` to the base type
  // first.
  ASSERT_EQ(Script("local leaf = items:GetItem(1)\n"
                   "leafInfo = leaf.Name .. leaf.Title .. tostring(leaf.HasChildren) .. tostring(leaf:GetChildren())\n"
                   "outside = tostring(items:GetItem(2)) .. tostring(items:GetItem(-1))\n"
                   "viaCast = getmetatable(items)['.fn'].GetItem(children, 0).Name"),
            "");
  EXPECT_EQ(Value("leafInfo"), "twolocalized [[Two]]falsenil");
  EXPECT_EQ(Value("outside"), "nilnil");
  EXPECT_EQ(Value("viaCast"), "one");
}

TEST_F(CoreScriptTest, ScriptFeedsAListFromADialogTreeThroughAGenerator) {
  molvo::List list(u"list");
  // A height of 100 has room for both items of 50, so one Update creates the two.
  ShowMenuItemsIn(list, 100);
  // ItemCreated is connected before SetGenerator, so no item is made unnoticed. `facts` reads the
  // count 2, item 0 and item 1, which gives "2onetwo". The last call passes `items` where the
  // movie belongs and must name argument 2.
  ASSERT_EQ(
      Script("generator = LibraryGeneratorDialogItem(items, molvo.movie, 'Main', 1)\n"
             "made = ''\n"
             "generator.ItemCreated:Connect(function(item, entry)\n"
             "  made = made .. item.Name .. ' ' .. swig_type(entry) .. ' ' .. swig_type(entry:GetComponent()) .. ';'\n"
             "end)\n"
             "list:SetGenerator(generator)\n"
             "facts = generator:GetCount() .. generator:GetData(0).Name .. generator.Collection:GetItem(1).Name\n"
             "local ok, message = pcall(LibraryGeneratorDialogItem, items, items, 'Main', 1)\n"
             "wrongMovie = message"),
      "");
  list.Update();
  EXPECT_EQ(Value("made"),
            "one molvo::IListItem * molvo::ComponentListItem *;two molvo::IListItem * molvo::ComponentListItem *;");
  EXPECT_EQ(Value("facts"), "2onetwo");
  EXPECT_NE(Value("wrongMovie").find("Invalid argument 2"), std::string::npos) << Value("wrongMovie");
  ASSERT_EQ(Script("list:SetGenerator(nil)"), "");
  EXPECT_TRUE(list.GetChildren().empty());
}

// Stands apart from CoreModuleTest: it has no shell fixture and no nav or dialogs globals, only a
// Lua state with the module open and the application's single instance.
class ApplicationScriptTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    L = CreateLuaState();
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
  }
  // The application goes before the Lua state, because its softkeys hold functions of that state.
  // The registry, set up first, is taken down last.
  void TearDown() override {
    Lumvik::testing::DestroyApplication();
    CloseLuaState(L);
    RegistryFixture::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(ApplicationScriptTest, ScriptSetsAndLocksSoftkeys) {
  Lumvik::Application& application = Lumvik::Application::Instance();
  // Locking twice and unlocking once must bring back Menu and Back, leave the stack empty and the
  // keys unlocked. `empty` shows that a Softkey made without arguments has an empty text, and that
  // its context can be set to a value and back to nil.
  ASSERT_EQ(RunLua(L,
                   "app = Application_Instance()\n"
                   "kind = swig_type(app)\n"
                   "local function press(context) pressed = context end\n"
                   "app:SetLeftSoftkey(Softkey('Menu', press, 'left context'))\n"
                   "app:SetRightSoftkey(Softkey('Back', press))\n"
                   "app:LockSoftkeyState(Softkey('A', press), Softkey('B', press))\n"
                   "app:LockSoftkeyState(Softkey('C', press), Softkey('D', press))\n"
                   "lockedText = app.Navigation == nil and 'no navigation' or 'navigation'\n"
                   "app:UnlockSoftkeyState()\n"
                   "local empty = Softkey()\n"
                   "empty.context = 5; empty.context = nil\n"
                   "emptyInfo = '[' .. empty.text .. ']' .. tostring(empty.context) .. swig_type(empty.connect)\n"
                   "app:ProcessKey(1, 13, true, 0)\n"
                   "app:AllowInputProcessing(false); app:ProcessKey(1, 13, true, 0)\n"
                   "app:ShowInputPanel(0); app:HideInputPanel()\n"
                   "logKind = swig_type(app:GetScopedLog('Script'))"),
            "");
  EXPECT_EQ(Global(L, "kind"), "Lumvik::Application *");
  EXPECT_EQ(Global(L, "emptyInfo"), "[]nilLuaFunction *");
  EXPECT_EQ(Global(L, "logKind"), "Lumvik::Log::IScopedLog *");
  EXPECT_FALSE(application.IsInputEnabled());
  EXPECT_EQ(shelltest::Utf8(application.GetSoftkey(0).GetText()), "Menu");
  EXPECT_EQ(shelltest::Utf8(application.GetSoftkey(1).GetText()), "Back");
  EXPECT_TRUE(application.GetSoftkeyStack(0).empty());
  EXPECT_FALSE(application.AreSoftkeysLocked());
  // Slot 0 is the left key, slot 1 the right one. The press runs the function the script passed
  // in, so the callback and its context have both survived the locking.
  application.GetSoftkey(0).Press();
  EXPECT_EQ(Global(L, "pressed"), "left context");
}

TEST_F(ApplicationScriptTest, WheelEventAttributes) {
  // A local object that the script only borrows, so the values the script writes can be read
  // directly from it.
  Lumvik::Services::Navigator::WheelEvent wheel{0, 3, 1, 2, 10};
  Lumvik::Application::Instance();
  SetGlobal(L, "wheel", &wheel);
  // The attributes are 16-bit or whole numbers: -1 wraps round to 65535 and 7.9 is cut to 7. The
  // setter called with nil for the object raises no error and leaves the speed at 7.
  ASSERT_EQ(RunLua(L,
                   "wheel.totalMovement = -1; wheel.speed = 7.9\n"
                   "local setter = getmetatable(wheel)['.set'].speed\n"
                   "setter(nil, 4)\n"
                   "read = wheel.totalMovement .. ',' .. wheel.speed .. ',' .. WheelDirection_CounterClockwise"),
            "");
  EXPECT_EQ(wheel.totalMovement, 65535);
  EXPECT_EQ(Global(L, "read"), "65535,7,1");
}

// --- what a script keeps, after the shell changed or dropped its source ---

class CoreLifetimeTest;

// One run of the lifetime test: `hold` stores objects in globals, `change` ends or alters what
// they came from, and `uses` then touches them one after another.
struct LifetimeCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  const char* hold;                    // a script keeping objects in globals
  // A member function, so it can reach the fixture's shell and Lua state. It may depend on globals
  // that `hold` has set, as ExitDialog does with `request`.
  void (CoreLifetimeTest::*change)();  // what then happens to their source
  // Each use, an expression, and what it gives (as swigtest::UseKept gives it).
  std::vector<std::pair<const char*, const char*>> uses;
};

// Lets the test library print a parameter by its name; it would otherwise print the bytes of the
// struct.
void PrintTo(const LifetimeCase& kept, std::ostream* out) { *out << kept.name; }

class CoreLifetimeTest : public CoreScriptTest, public ::testing::WithParamInterface<LifetimeCase> {
 public:
  // Starts on page b with its request published as "_request", as its page's
  // scripts see it, and the menu dialog's items as "menuItems", the collection
  // face a list generator gives.
  void SetUp() override {
    CoreScriptTest::SetUp();
    NavigateAndSettle(u"Lumvik://Home\\b.page");
    navigation().GetCurrentRequest()->PublishScriptGlobal(L);
    Lumvik::Dialog* menu = dialogs().GetRootGroup()->FindGroup(u"System")->FindDialog(u"menu.dlg");
    // Pushed with a count of its own: menuItems still gives its items after the dialog manager has
    // gone, which the last lifetime case relies on.
    swigrt::PushCounted<::ICollection<Lumvik::DialogItem>>(L,
                                                           Lumvik::DialogManager::GetDialogTree(menu)->GetChildren());
    lua_setglobal(L, "menuItems");
  }

  // The navigation under way comes in; the request before it is cleaned up.
  void Settle() { Update(4); }
  void DropNavigation() {
    // The owning pointer is reset and the application's plain pointer cleared right after it, so
    // the shell is not left pointing at a deleted object.
    file_.navigation.reset();
    app_.navigation = nullptr;
  }
  void HidePageAndDropNavigation() {
    app_.store->SetIntValue(Lumvik::Services::Lifetime_Permanent, u"Lumvik://Home\\b.page.hidden", 1);
    // The handler stores the page in `hidden` when the new value arrives. Dropping the navigation
    // before that would leave nothing to test, so the loop runs until the global is no longer nil.
    ASSERT_TRUE(ui_.RunUntil([this] { return Value("hidden") != "nil"; }));
    DropNavigation();
  }
  // The kept dialog exits, goes out and is cleaned up.
  void ExitDialog() {
    // The dialog shown by `hold` gets two updates to come in before it is told to exit; the four
    // after it let it go out and be cleaned up.
    Update(2);
    ASSERT_EQ(Script("request:Exit(DialogExitType_OK)"), "");
    Update(4);
  }
  // The kept item tree gets a third item; then the dialog manager goes.
  void GrowTreeAndDropDialogs() {
    lua_getglobal(L, "tree");
    Lumvik::DialogItem* root = swigrt::ReadPointer<Lumvik::DialogItem>(L, -1);
    lua_pop(L, 1);
    ASSERT_TRUE(root);
    // Added while `item` and `menuItems` are held. menuItems:GetItem(2) must then find "three", so
    // the collection is the live tree and not a copy, and `item` must still read correctly after
    // the tree has grown.
    root->AddChildItem(u"three");
    file_.dialogs.reset();
    app_.dialogs = nullptr;
  }
};

// Two outcomes are expected. Requests, pages, groups and event faces whose source has gone fail
// with "Invalid argument 1". Things that stand on their own go on working: dialog items keep their
// names and titles, and the page iterator turns empty with count 0, a nil value and a Next that is
// false. Some uses look at objects still alive, such as the dialog that outlasts its request, to
// show that the change did not reach too far.
const LifetimeCase kLifetimeCases[] = {
    {"RequestAfterItsNavigationEnded",
     "kept = _request\n"
     "current = nav.CurrentRequest\n"
     "url = nav.CurrentRequest.URL\n"
     "face = nav.CurrentRequest.NavigateInFrom\n"
     "nav:Navigate(URL('Lumvik://Home\\\\c.page'))\n"
     "previous = nav.CurrentRequest.PreviousRequest",
     &CoreLifetimeTest::Settle,
     {{"kept:NavigateComplete()", "error: Invalid argument 1"},
      {"current.Page", "error: Invalid argument 1"},
      {"url:ToString()", "error: Invalid argument 1"},
      {"face:Connect(print)", "error: Invalid argument 1"},
      {"previous:GetPage()", "error: Invalid argument 1"},
      {"nav.CurrentRequest.Page.Title", "C"}}},
    {"PagesGroupsAndFacesAfterTheNavigationWent",
     "page = nav.CurrentRequest.Page\n"
     "group = nav.CurrentRequest:GetPageGroup()\n"
     "top = nav.TopLevelPageGroup\n"
     "pages = group:GetOrderedPages()\n"
     "walking = pages:First() and pages:Next()\n"
     "face = nav.OnNavigate\n"
     "pageFace = page.OnVisibilityChanged",
     &CoreLifetimeTest::DropNavigation,
     {{"page.Title", "error: Invalid argument 1"},
      {"group:GetPath()", "error: Invalid argument 1"},
      {"top.Level", "error: Invalid argument 1"},
      {"pages:GetCount()", "0"},
      {"pages:GetValue()", "nil"},
      {"pages:Next()", "false"},
      {"face:Connect(print)", "error: Invalid argument 1"},
      {"pageFace:Connect(print)", "error: Invalid argument 1"},
      {"nav:GetTitle()", "error: Invalid argument 1"}}},
    {"PageFromAVisibilityEventAfterTheNavigationWent",
     "nav.CurrentRequest.Page.OnVisibilityChanged:Connect(function(page, visible) hidden = page end)",
     &CoreLifetimeTest::HidePageAndDropNavigation,
     {{"hidden:GetVisibility()", "error: Invalid argument 1"}}},
    {"DialogRequestAfterExitAndCleanUp",
     "request = dialogs:GetDialog(URL('Lumvik://System\\\\confirm.dlg'))\n"
     "request.OnExit:Connect(function(exiting) exited = exiting end)\n"
     "request:Show()\n"
     "result = request.Result\n"
     "showFace = request.OnShow\n"
     "dialog = request:GetDialog()",
     &CoreLifetimeTest::ExitDialog,
     {{"request:GetType()", "error: Invalid argument 1"},
      {"exited.URL", "error: Invalid argument 1"},
      {"result.ExitType", "error: Invalid argument 1"},
      {"showFace:Connect(print)", "error: Invalid argument 1"},
      {"dialogs:DialogOutComplete(request)", "nil"},
      {"dialog:GetPath():ToString()", "Lumvik://System\\confirm.dlg"}}},
    {"DialogItemsAfterTheirTreeGrewAndTheManagerWent",
     "local request = dialogs:GetDialog(URL('Lumvik://System\\\\menu.dlg'))\n"
     "tree = dialogs:GetDialogTree(request:GetDialog())\n"
     "item = menuItems:GetItem(0)\n"
     "dialog = request:GetDialog()\n"
     "face = dialogs.OnDialogIn\n"
     "dialogs:CancelCurrentRequests()",
     &CoreLifetimeTest::GrowTreeAndDropDialogs,
     {{"item.Name .. item.Title", "oneOne"},
      {"menuItems:GetItem(2).Name", "three"},
      {"tree.Title", "Root"},
      {"dialog:GetPath()", "error: Invalid argument 1"},
      {"face:Connect(print)", "error: Invalid argument 1"},
      {"dialogs:CurrentlyShowingDialog()", "error: Invalid argument 1"}}},
};

TEST_P(CoreLifetimeTest, KeptObjectsReadTheirLastValuesOrFailCleanly) {
  const LifetimeCase& kept = GetParam();
  ASSERT_EQ(Script(kept.hold), "");
  (this->*kept.change)();
  // Errors come back as text that starts with "error: ", so a failing use is compared like a value
  // and the remaining uses still run.
  for (const auto& [use, outcome] : kept.uses) EXPECT_EQ(swigtest::UseKept(L, use), outcome) << use;
}

// Names each instance after its case, so a failure reads RequestAfterItsNavigationEnded and not a
// bare index.
INSTANTIATE_TEST_SUITE_P(Shell, CoreLifetimeTest, ::testing::ValuesIn(kLifetimeCases),
                         [](const ::testing::TestParamInfo<LifetimeCase>& info) { return info.param.name; });

}  // namespace
