// Movies: loading, the Lua state, scripts deciding input and animation,
// update and load notifications, libraries, locales and the trailer.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xml/markup_depth.h"
#include "molvo/list.h"
#include "platform/debug/problem_report.h"
#include "tests/molvo/freetype_reference.h"
#include "tests/support/molvo_fixture.h"

namespace molvo_test {
namespace {

// Most tests below load this one movie, so its values are fixed points for them: key kind 1 with
// code 13, mouse message 0x201 left of x 100, three children under the root, character ids 7 and
// 8. The main script runs while the movie loads, but Card's script runs only when a component
// showing Card loads. Changing a name or number here changes the results expected further down.
const std::string kMovie = R"(<movie library="Test">
  <strings locale="en-us"><string key="title">Home</string></strings>
  <strings locale="de-de"><string key="title">Start</string></strings>
  <character id="7" name="Card" type="ComponentClipCharacter">
    <component name="face" width="100" height="50" color="#FF00FF00"/>
    <script>local card = ... ; cardLoaded = card:GetName() .. "/" .. card:FindChild("face"):GetName()</script>
  </character>
  <character id="8" name="Sound" type="SoundCharacter"/>
  <root>
    <group name="GizmoDock"/>
    <group name="ModalDock"/>
    <component name="panel" width="10" height="10" color="#FF0000FF"/>
  </root>
  <script name="main"><![CDATA[
    scriptRan = true
    hasPackage = package ~= nil
    function OnKeyEvent(kind, code, flag) return kind == 1 and code == 13 end
    function OnMouseEvent(message, x, y) return message == 0x201 and x < 100 end
    function OnSwipeComplete(code, x, y) swiped = code end
    animateUntil = 0
    function OnUpdate(frame, reset) lastReset = reset; return frame < animateUntil end
  ]]></script>
</movie>)";

// CountState is connected as a plain function and has no object to keep its count in, so the count
// is a global. A test that uses it must zero it first.
int statesCreated = 0;
// Leaves a mark in the new state as well as counting it. lua_setglobal pops the pushed string, so
// the stack is left as it was found.
void CountState(lua_State* L) {
  ++statesCreated;
  lua_pushstring(L, "set before the scripts");
  lua_setglobal(L, "fromHandler");
}

TEST_F(MolvoTest, LoadFiresStateCreatedOncePerStateThenRunsTheScripts) {
  statesCreated = 0;
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  movie->OnLuaStateCreated.ConnectFunction(&CountState);
  // A comment after the closing tag is legal XML, so the movie must still load. The trailer test
  // further down appends bytes that are not.
  const BString path = Path16(WriteMovie("movie.kv", kMovie + "<!-- x -->"));
  ASSERT_TRUE(movie->Load(path, u"en-us", false));
  EXPECT_EQ(statesCreated, 1);
  EXPECT_EQ(Global(movie->GetLuaState(), "scriptRan"), "true");
  EXPECT_EQ(Global(movie->GetLuaState(), "fromHandler"), "set before the scripts");
  EXPECT_EQ(Global(movie->GetLuaState(), "hasPackage"), "true");
  // Loading again on the same Movie keeps the connected handler, which is why the count goes to 2
  // without a second ConnectFunction.
  ASSERT_TRUE(movie->Load(path, u"en-us", false));  // a new state for the reload
  EXPECT_EQ(statesCreated, 2);
}

TEST_F(MolvoTest, AStateWithoutPackageRunsTheMovie) {
  // The options must be set before LoadMovie, because loading creates the state and runs the
  // script that records whether package exists.
  molvo::testing::SetLuaStateOptions({.withPackage = false});
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  EXPECT_EQ(Global(movie->GetLuaState(), "scriptRan"), "true");
  EXPECT_EQ(Global(movie->GetLuaState(), "hasPackage"), "false");
}

TEST_F(MolvoTest, ScriptsDecideWhetherInputIsConsumed) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  struct KeyCase {
    int kind, code;
    bool consumed;
  };
  // The script's handler consumes only kind 1 together with code 13. The second case fails on the
  // kind and the third on the code, so each half of the condition is tested alone.
  for (const KeyCase& key : {KeyCase{1, 13, true}, KeyCase{2, 13, false}, KeyCase{1, 27, false}}) {
    EXPECT_EQ(movie->ProcessKeyEvent(key.kind, key.code, 0), key.consumed) << key.kind << "/" << key.code;
  }
  // The handler wants message 0x201 and x below 100: 50 passes, 150 fails on x, and 0x200 fails on
  // the message although its x would pass.
  EXPECT_TRUE(movie->ProcessMouseEvent(0x201, 50, 10));
  EXPECT_FALSE(movie->ProcessMouseEvent(0x201, 150, 10));
  EXPECT_FALSE(movie->ProcessMouseEvent(0x200, 50, 10));
  // OnSwipeComplete returns nothing, so its call is seen through the global it sets. The code 37
  // comes back from Global as text.
  movie->ProcessSwipeCompleteEvent(37, 0, 0);
  EXPECT_EQ(Global(movie->GetLuaState(), "swiped"), "37");
}

TEST_F(MolvoTest, InputWithoutHandlersOrWithFailingHandlersIsNotConsumed) {
  // This movie defines OnKeyEvent alone. The key event therefore covers a handler that raises an
  // error, and the mouse event covers one that does not exist.
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><script>
    function OnKeyEvent() error("broken handler") end</script></movie>)");
  EXPECT_FALSE(movie->ProcessKeyEvent(1, 13, 0));
  EXPECT_TRUE(TraceHas("broken handler"));
  EXPECT_FALSE(movie->ProcessMouseEvent(0x201, 1, 1));
}

TEST_F(MolvoTest, ScriptErrorsAndScriptsThatNeverEndAreTracedAndTheMovieGoesOn) {
  // The bound has to be in place before the load, because the script named "stuck" loops for ever
  // while the movie is loading and only the bound ends it.
  molvo::testing::SetScriptCallBound(std::chrono::milliseconds(50));
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root><component name="panel"/></root>
    <script name="main">
      hang = true
      function OnKeyEvent() while hang do end return true end
      molvo.movie:FindAsset("panel").OnUpdate:Connect(function() error("update boom") end)
    </script>
    <script name="stuck">while true do end</script>
    <script name="after">afterRan = true</script></movie>)");
  EXPECT_TRUE(TraceHas("movie.kv:7: the script ran longer than 50 ms and was stopped"));
  EXPECT_EQ(Global(movie->GetLuaState(), "afterRan"), "true");

  // Loading has already traced the same "ran longer" message. Without clearing, the check after
  // the key event would pass on that old line.
  TraceLines().clear();
  EXPECT_FALSE(movie->ProcessKeyEvent(1, 13, 0));
  EXPECT_TRUE(TraceHas("the script ran longer than 50 ms and was stopped"));
  movie->Update();
  EXPECT_TRUE(TraceHas("update boom"));
  EXPECT_TRUE(TraceHas("stack traceback:"));

  // With hang false the same OnKeyEvent leaves its loop and returns true, so a handler that was
  // stopped once can still be called and give a result.
  luaL_dostring(movie->GetLuaState(), "hang = false");
  EXPECT_TRUE(movie->ProcessKeyEvent(1, 13, 0)) << "the state still works";
}

// Script errors are warnings (problem reports of "molvo") that name the movie
// file and the line in it, whatever line of its element a script begins on.
TEST_F(MolvoTest, ScriptErrorsAreWarningsThatNameTheMovieFileAndItsLine) {
  std::vector<std::string> warnings;
  // The sink holds a reference to the local vector, so it must be replaced before the test ends.
  // The message arrives as a string_view and is copied into a string to outlive the call.
  debugout::SetProblemSink([&](debugout::ProblemLevel level, std::string_view source, std::string_view message) {
    if (level == debugout::ProblemLevel::Warning && source == "molvo") warnings.emplace_back(message);
  });
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie>
  <character id="1" name="Failing">
    <script><![CDATA[
      local page = ...
      page:FindChild("missing"):SetText("x")
    ]]></script>
  </character>
  <character id="2" name="Unreadable"><script>
    local x =
    if</script></character>
  <root><component name="failing" clip="Failing"/><component name="unreadable" clip="Unreadable"/></root>
  <script>first = true</script><script>
    molvo.Trace()</script>
</movie>)");
  // The movie's own scripts have run during loading, but the two components run theirs at this
  // update, in the order they stand under the root. That gives the warnings the order 13, 5, 10.
  movie->Update();
  debugout::SetProblemSink({});

  const struct {
    const char* located;  // file and line, then the message
    const char* message;
  } expected[] = {
      {"movie.kv:13: ", "null pointer passed"},          // a native function's error gets the script's place
      {"movie.kv:5: ", "attempt to index a nil value"},  // a page's script when its component loads
      {"movie.kv:10: ", "unexpected symbol near 'if'"},  // a chunk that does not load
  };
  ASSERT_EQ(warnings.size(), std::size(expected)) << testing::PrintToString(warnings);
  // rfind with position 0 tests for a prefix. The message is searched from the place where the
  // location was found, so it has to come after it; if the location is missing, that search fails
  // as well.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(warnings[i].rfind("Lua error: ", 0), 0u) << warnings[i];
    const std::size_t at = warnings[i].find(expected[i].located);
    EXPECT_NE(at, std::string::npos) << warnings[i];
    EXPECT_NE(warnings[i].find(expected[i].message, at), std::string::npos) << warnings[i];
    EXPECT_EQ(warnings[i].find("stack traceback"), std::string::npos) << "the traceback is the trace's";
  }
  // The trace carries both the located message and the traceback, while the warnings checked above
  // carry only the message.
  EXPECT_TRUE(TraceHas("movie.kv:5: attempt to index a nil value"));
  EXPECT_TRUE(TraceHas("stack traceback:"));
  EXPECT_EQ(Global(movie->GetLuaState(), "first"), "true");
}

TEST_F(MolvoTest, ScriptsDecideWhetherTheMovieStillAnimates) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  lua_State* L = movie->GetLuaState();
  // OnUpdate returns frame < animateUntil, so with 3 the movie animates on frames 1 and 2 and
  // stops on frame 3. The value is set after loading because the main script starts it at 0.
  luaL_dostring(L, "animateUntil = 3");
  // The reset reaches the script as the second argument of OnUpdate for one update only: lastReset
  // is true on frame 1 and false again on frame 2.
  movie->UpdateReset();
  EXPECT_TRUE(movie->Update());  // frame 1
  EXPECT_EQ(Global(L, "lastReset"), "true");
  EXPECT_TRUE(movie->Update());  // frame 2
  EXPECT_EQ(Global(L, "lastReset"), "false");
  EXPECT_FALSE(movie->Update());  // frame 3
  EXPECT_EQ(movie->GetFrameCount(), 3u);
}

// A handler of the shell's kind: runs at the next update, then disconnects itself.
struct OneShot {
  int runs = 0;
  // Disconnects while the event is calling it, so the event must cope with its handler list
  // changing during the call. The object and member given here must be the pair that was
  // connected.
  void Run(molvo::Asset* asset) {
    ++runs;
    asset->OnUpdate.DisconnectMember(this, &OneShot::Run);
  }
};

TEST_F(MolvoTest, AOneShotUpdateHandlerRunsOnceAtTheNextUpdate) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  molvo::Asset* dock = movie->FindAsset(u"GizmoDock");
  ASSERT_NE(dock, nullptr);
  OneShot handler;
  dock->OnUpdate.ConnectMember(&handler, &OneShot::Run);
  EXPECT_EQ(handler.runs, 0);
  // animateUntil is 0 in this movie, so the script's OnUpdate returns false and the true result
  // can only come from the handler that was waiting. Once it has disconnected itself, the next
  // update returns false.
  EXPECT_TRUE(movie->Update()) << "a waiting handler keeps the movie animating";
  EXPECT_EQ(handler.runs, 1);
  EXPECT_FALSE(movie->Update());
  EXPECT_EQ(handler.runs, 1);
}

TEST_F(MolvoTest, ScriptUpdateHandlersConnectThroughTheEventFace) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  lua_State* L = movie->GetLuaState();
  // Connect takes a function and an object, and the handler gets that object first and the asset
  // second. Disconnect needs the same pair, so once passes on its own self. A local function can
  // name itself in its body, which makes this possible. On failure luaL_dostring leaves the
  // message on the stack for the output below.
  ASSERT_EQ(luaL_dostring(L, R"(
    updates = 0
    local panel = molvo.movie:FindAsset("panel")
    local function once(self, asset)
      updates = updates + 1
      panel.OnUpdate:Disconnect(once, self)
      seen = asset:GetName()
    end
    connected = panel.OnUpdate:Connect(once, {}))"),
            0)
      << lua_tostring(L, -1);
  EXPECT_EQ(Global(L, "connected"), "true");
  movie->Update();
  // The second update is what tests the disconnection: had it failed, updates would read 2.
  movie->Update();
  EXPECT_EQ(Global(L, "updates"), "1");
  EXPECT_EQ(Global(L, "seen"), "panel");
}

TEST_F(MolvoTest, AClipCharacterLoadsAtTheNextUpdateInTheTree) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  // The page belongs to the test, not to the movie. Declared after the movie, it is destroyed
  // before it.
  molvo::Component page(u"page");
  movie->FindAsset(u"GizmoDock")->AttachChild(&page, true);
  int loads = 0;
  struct Counter {
    int* loads;
    void Loaded(molvo::Asset*) { ++*loads; }
  } counter{&loads};
  page.OnLoad.ConnectMember(&counter, &Counter::Loaded);
  // The character's content is attached at once, but its script and OnLoad wait for the next
  // update. So the child is already counted below while cardLoaded is still nil.
  ASSERT_TRUE(page.SetComponentClipCharacter(u"Test", u"Card"));
  EXPECT_EQ(page.GetChildren().size(), 1u) << "the character's content";
  EXPECT_EQ(Global(movie->GetLuaState(), "cardLoaded"), "nil");
  EXPECT_TRUE(page.IsWaiting()) << "a pending load keeps the movie animating";
  movie->Update();
  EXPECT_EQ(loads, 1);
  // The script receives the page component as its argument and not the character, so the first
  // name is "page". The second is the child the character brought with it.
  EXPECT_EQ(Global(movie->GetLuaState(), "cardLoaded"), "page/face");
  movie->Update();
  EXPECT_EQ(loads, 1);

  // Both calls are refused, one for the kind of character and one for an unknown library. Neither
  // disturbs the clip already set, which is still Card.
  EXPECT_FALSE(page.SetComponentClipCharacter(u"Test", u"Sound")) << "not a clip character";
  EXPECT_FALSE(page.SetComponentClipCharacter(u"Other", u"Card"));
  EXPECT_EQ(page.GetComponentClip()->GetName(), u"Card");
  // The counter was declared after the page and is destroyed before it, so it is disconnected
  // while both still exist.
  page.OnLoad.DisconnectMember(&counter, &Counter::Loaded);
}

TEST_F(MolvoTest, CharactersAreFoundByIdAndByNameAndTestedByTypeHash) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  // The movie names its library "Test" and the lookup asks for "test": library names are matched
  // without regard to case, unlike the character names below.
  molvo::Library* library = movie->GetLibraryManager()->GetLibrary(u"test", false);
  ASSERT_EQ(library, movie->GetLibrary());
  EXPECT_EQ(library->GetCharacter(7)->GetName(), u"Card");
  EXPECT_EQ(library->GetCharacter(u"Card")->GetId(), 7);
  EXPECT_FALSE(library->GetCharacter(9));
  EXPECT_FALSE(library->GetCharacter(u"card")) << "names keep their case";
  // A character's type is the hash of its type name, so the hash of the string and the class's own
  // GetType must agree. TypeOf compares against either one.
  const std::int32_t clipType = molvo::HashName(u"ComponentClipCharacter");
  EXPECT_EQ(clipType, molvo::ComponentClipCharacter::GetType());
  EXPECT_TRUE(library->GetCharacter(7)->TypeOf(clipType));
  EXPECT_FALSE(library->GetCharacter(8)->TypeOf(clipType));
  EXPECT_TRUE(library->GetCharacter(8)->TypeOf(molvo::HashName(u"SoundCharacter")));
}

TEST_F(MolvoTest, ReferencedLibrariesAreFoundByNameAndLocationAndRemoved) {
  molvo::Ref<molvo::Movie> main = LoadMovie(kMovie);
  molvo::Ref<molvo::Movie> other(new molvo::Movie);
  const BString otherPath = Path16(WriteMovie("Other.molvo", "<movie><character id='1' name='Tile'/></movie>", true));
  ASSERT_TRUE(other->Load(otherPath, u"en-us", true));
  molvo::LibraryManager* manager = main->GetLibraryManager();
  EXPECT_EQ(manager->GetLibrary(otherPath, true), nullptr) << "the engine loads nothing by itself";
  ASSERT_TRUE(manager->AddReferencedLibrary(other->GetLibrary()));
  // Adding the same library a second time is refused, so the one removal below is enough to make
  // it disappear.
  EXPECT_FALSE(manager->AddReferencedLibrary(other->GetLibrary()));
  EXPECT_EQ(manager->GetLibrary(u"Other", false), other->GetLibrary()) << "named after the file";
  EXPECT_EQ(manager->GetLibrary(u"file://" + otherPath + u"?x=1", false), other->GetLibrary());
  // Removing by location also ends the lookup by name, since both lead to the same entry.
  EXPECT_TRUE(manager->RemoveReferencedLibrary(otherPath));
  EXPECT_EQ(manager->GetLibrary(u"Other", false), nullptr);
}

TEST_F(MolvoTest, LocaleStringsFollowTheLoadedLocale) {
  struct Case {
    const char* locale;
    const char16_t* key;
    const char16_t* text;
  };
  // The cases cover, in order: a plain lookup, a locale in capitals with a key in double brackets,
  // a locale without strings that falls back to en-us, and an unknown key that is returned as its
  // own text.
  for (const Case& c : {Case{"de-de", u"title", u"Start"}, Case{"DE-DE", u"[[title]]", u"Start"},
                        Case{"fr-fr", u"title", u"Home"}, Case{"en-us", u"missing", u"missing"}}) {
    molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie, c.locale);
    EXPECT_EQ(movie->GetLocale().GetString(c.key), c.text) << c.locale;
  }
  // 1031 is the Windows identifier of German in Germany. An identifier that is not known gives
  // en-us and not an empty locale.
  EXPECT_EQ(molvo::LocaleID::GetLocaleIDByLCID(1031).GetName(), u"de-de");
  EXPECT_EQ(molvo::LocaleID::GetLocaleIDByLCID(0x7777).GetName(), u"en-us");
}

TEST_F(MolvoTest, AMatchingTrailerDoesNotDisturbLoadingAndOtherTailsFail) {
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  EXPECT_TRUE(movie->Load(Path16(WriteMovie("sealed.molvo", kMovie, true)), u"en-us", false));
  EXPECT_NE(movie->FindAsset(u"ModalDock"), nullptr);
  // The 64 bytes of 0x7F follow the closing tag, where XML allows no text, so the manifest cannot
  // be read.
  std::string broken = kMovie + std::string(64, '\x7f');
  EXPECT_FALSE(movie->Load(Path16(WriteMovie("tail.molvo", broken)), u"en-us", false));
  EXPECT_TRUE(TraceHas("could not read the manifest"));
  EXPECT_TRUE(movie->IsLoaded()) << "a failed load keeps the movie loaded before";
}

TEST_F(MolvoTest, LoadFailuresAreReportedAndLeaveNoState) {
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  EXPECT_FALSE(movie->Load(Path16(folder_ / "absent.kv"), u"en-us", false));
  EXPECT_TRUE(TraceHas("could not read"));
  struct Case {
    const char* manifest;
    const char* message;
  };
  for (const Case& c : {Case{"<page/>", "not <movie>"}, Case{"<movie><root><box/></root></movie>", "<box>"},
                        Case{"<movie><character name='x'/></movie>", "id must be given"},
                        Case{"<movie><root><component color='red'/></root></movie>", "colour"},
                        Case{"<movie>\n<character id='1' name='x'>\n</charactr>\n</movie>",
                             "not well-formed XML at line 3: invalid closing tag name"},
                        Case{"<movie>\n<root>\n<group name='a'/>\n", "not well-formed XML at line 4"},
                        Case{"<movie><root><text align='middle'/></root></movie>", "align is not"},
                        Case{"<movie><root><text fontheight='0'/></root></movie>", "fontheight must be above 0"},
                        Case{"<movie><root><text bold='yes'/></root></movie>", "bold is not true or false"}}) {
    // Cleared for each case, so that a message from an earlier manifest cannot satisfy the check
    // for this one.
    TraceLines().clear();
    EXPECT_FALSE(movie->Load(Path16(WriteMovie("bad.kv", c.manifest)), u"en-us", false)) << c.manifest;
    EXPECT_TRUE(TraceHas(c.message)) << c.manifest;
  }
  // No load has succeeded on this Movie yet, so there is no earlier state to keep, unlike in the
  // trailer test.
  EXPECT_EQ(movie->GetLuaState(), nullptr);
  // The switch covers a single load: the same good manifest fails once and then loads.
  molvo::testing::FailNextLoad();
  EXPECT_FALSE(movie->Load(Path16(WriteMovie("good.kv", kMovie)), u"en-us", false));
  EXPECT_TRUE(movie->Load(Path16(WriteMovie("good.kv", kMovie)), u"en-us", false));
}

// <movie><root> and `groups` nested groups.
std::string NestedGroups(int groups) {
  std::string manifest = "<movie><root>";
  for (int i = 0; i < groups; ++i) manifest += "<group>";
  for (int i = 0; i < groups; ++i) manifest += "</group>";
  return manifest + "</root></movie>";
}

TEST_F(MolvoTest, ManifestsNestedDeeperThanTheXmlLimitAreRefused) {
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  // movie and root take two levels themselves, so limit - 2 groups reach the limit exactly. With
  // the 256 levels named in the message, 254 groups load and 255 are refused.
  EXPECT_TRUE(movie->Load(Path16(WriteMovie("deep.kv", NestedGroups(calvane::kMaxXmlNesting - 2))), u"en-us", false));
  for (int groups : {calvane::kMaxXmlNesting - 1, 100000}) {
    TraceLines().clear();
    EXPECT_FALSE(movie->Load(Path16(WriteMovie("too-deep.kv", NestedGroups(groups))), u"en-us", false)) << groups;
    EXPECT_TRUE(TraceHas("elements nest deeper than 256 levels")) << groups;
  }
}

TEST_F(MolvoTest, TheDemoMovieLoadsWithItsDocks) {
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  ASSERT_TRUE(movie->Load(u"\\Windows\\Lumvik.kv", u"de-de", false));
  EXPECT_NE(movie->FindAsset(u"GizmoDock"), nullptr);
  EXPECT_NE(movie->FindAsset(u"ModalDock"), nullptr);
  EXPECT_EQ(movie->GetLocale().GetString(u"[[weather]]"), u"Wetter");
}

TEST_F(MolvoTest, StartSwitchesAndTheAssertionLog) {
  // Both failure switches stay on until Reset, after which the same path that gave 0 gives 1.
  molvo::testing::SetInitializeFails(true);
  EXPECT_FALSE(molvoInitialize());
  molvo::testing::SetInitializeHashPathsFails(true);
  EXPECT_EQ(molvoInitializeHashPaths(u"\\Windows"), 0);
  molvo::testing::Reset();
  EXPECT_EQ(molvoInitializeHashPaths(u"\\Windows"), 1);
  EXPECT_EQ(molvoInitializeHashPaths(u""), 0);

  // One call uses narrow strings and the other wide ones. Both must end up in the log in the same
  // narrow format, in the order of the calls.
  molvo::Debug::AssertFailure("m_HintDelayVirtualization > 0", "molvo/include/ListGenerator", 1452);
  molvo::Debug::AssertFailure(u"pHost != NULL", u"ListGenerator", 91);
  const auto log = molvo::testing::AssertionLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Assertion failed: m_HintDelayVirtualization > 0 (molvo/include/ListGenerator, line 1452)");
  EXPECT_EQ(log[1], "Assertion failed: pHost != NULL (ListGenerator, line 91)");
  EXPECT_TRUE(TraceHas("pHost != NULL"));
}

TEST_F(MolvoTest, EngineObjectsReachScriptsWithMethodsAndCheckedArguments) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  lua_State* L = movie->GetLuaState();
  // Values are set and read back through the same bindings. Two lookups of "panel" must compare
  // equal, so scripts can test assets for identity. The pcall passes the movie where GetName
  // expects an asset, and its error must reach the script as a message. A name that is not found
  // gives nil.
  ASSERT_EQ(luaL_dostring(L, R"(
    local panel = molvo.movie:FindAsset("panel")
    panel:SetColor(0x80112233)
    panel:SetOpacity(50.5)
    panel:SetPosition(3, 4)
    local x, y = panel:GetPosition()
    summary = string.format("%s %x %.1f %d,%d %s", panel:GetName(), panel:GetColor(), panel:GetOpacity(),
                            x, y, tostring(panel == molvo.movie:FindAsset("panel")))
    width = molvo.TextWidth("abcd", 20)
    ok, message = pcall(function() panel.GetName(molvo.movie) end)
    missing = tostring(molvo.movie:FindAsset("nothing")))"),
            0)
      << lua_tostring(L, -1);
  EXPECT_EQ(Global(L, "summary"), "panel 80112233 50.5 3,4 true");
  EXPECT_EQ(Global(L, "width"), std::to_string(ReferenceFace("DejaVuSans.ttf", 20).AdvanceSum(u"abcd")));
  EXPECT_EQ(Global(L, "ok"), "false");
  EXPECT_EQ(Global(L, "message"), "Invalid argument 1");
  EXPECT_EQ(Global(L, "missing"), "nil");
  auto* panel = static_cast<molvo::Component*>(movie->FindAsset(u"panel"));
  // Opacity is held as fixed point with 16 fraction bits: 50.5 * 65536 = 3309568. The script still
  // reads 50.5.
  EXPECT_EQ(panel->GetOpacity(), static_cast<std::int32_t>(50.5 * 65536));
}

// Widths are FreeType's advance sums in the font the text is drawn with.
TEST_F(MolvoTest, TextWidthsAreMeasuredInTheFontThatDrawsThem) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root>
      <text name="plain" width="200" height="40" fontheight="24"/>
      <text name="bold" width="200" height="40" font="DejaVu Sans" altfont="Tahoma" fontheight="24" bold="true"
            italic="true" underline="true" strikeout="true" align="right" textcolor="#FF102030"/>
    </root></movie>)");
  lua_State* L = movie->GetLuaState();
  // The decimal escapes are the UTF-8 bytes of the text that is written in UTF-16 below; \195\188,
  // for example, is u00fc. The two spellings must stay the same text or the widths differ.
  ASSERT_EQ(luaL_dostring(L, R"(
    local text = "Gr\195\188\195\159e, \208\156\208\184\209\128 42"
    widths = string.format("%d %d %d %d", molvo.TextWidth(text, 24), molvo.movie:FindAsset("plain"):GetStringWidth(text),
                           molvo.movie:FindAsset("bold"):GetStringWidth(text), molvo.TextWidth("", 24)))"),
            0)
      << lua_tostring(L, -1);
  const std::u16string text = u"Gr\u00fc\u00dfe, \u041c\u0438\u0440 42";
  const int plain = ReferenceFace("DejaVuSans.ttf", 24).AdvanceSum(text);
  const int bold = ReferenceFace("DejaVuSans-BoldOblique.ttf", 24).AdvanceSum(text);
  // If both faces gave the same width, the comparison below could not tell whether the bold text
  // was measured in its own font.
  EXPECT_NE(plain, bold);
  EXPECT_EQ(Global(L, "widths"),
            std::to_string(plain) + " " + std::to_string(plain) + " " + std::to_string(bold) + " 0");

  const auto* styled = static_cast<molvo::GLESText*>(movie->FindAsset(u"bold"));
  const molvo::FontDescription& font = styled->GetFont();
  EXPECT_EQ(font.faceName, u"DejaVu Sans");
  EXPECT_EQ(font.alternateFaceName, u"Tahoma");
  EXPECT_TRUE(font.bold && font.italic && font.underline && font.strikeout);
  EXPECT_EQ(styled->GetAlignment(), molvo::TextAlignment::Right);
  // The attribute writes alpha first, #FF102030, whereas Color lists red, green, blue and then
  // alpha, so the FF moves to the end.
  EXPECT_EQ(styled->GetTextColor(), (molvo::Color{0x10, 0x20, 0x30, 0xFF}));
}

TEST_F(MolvoTest, EngineObjectsArriveAsTheirOwnClassAndMethodsCheckTheirObject) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(kMovie);
  lua_State* L = movie->GetLuaState();
  // Sizes become whole numbers by rounding down: 7.5 gives 7 and -1.5 gives -2, where cutting off
  // the fraction would give -1. The root has three children, and the frame count is 0 because
  // nothing has updated the movie yet.
  ASSERT_EQ(luaL_dostring(L, R"(
    local root = molvo.movie:GetRoot()
    local panel = root:FindChild("panel")
    panel:SetSize(7.5, -1.5)
    local w, h = panel:GetSize()
    kinds = swig_type(root) .. "|" .. swig_type(panel) .. "|" .. swig_type(panel:GetParent())
    facts = string.format("%d,%d %d %s %d %d", w, h, root:GetChildCount(), molvo.movie:GetString("title"),
                          molvo.TextWidth("abc"), molvo.movie:GetFrameCount())
    local function failure(f) local ok, message = pcall(f) return message end
    errors = {failure(function() panel.SetSize(root, 1, 1) end),
              failure(function() panel.SetSize(nil, 1, 1) end),
              failure(function() molvo.movie.GetRoot(nil) end),
              failure(function() molvo.movie.GetRoot(panel) end)})"),
            0)
      << lua_tostring(L, -1);
  EXPECT_EQ(Global(L, "kinds"), "molvo::Group *|molvo::Component *|molvo::Group *");
  EXPECT_EQ(Global(L, "facts"),
            "7,-2 3 Home " + std::to_string(ReferenceFace("DejaVuSans.ttf", 20).AdvanceSum(u"abc")) + " 0");
  const std::string kNotThisClass = "molvo: the object is null or of another class";
  // A group passed to a Component method, or nil passed to either class, gives the class message.
  // A component passed where a movie is expected is rejected as a wrong argument instead.
  const std::string expected[] = {kNotThisClass, kNotThisClass, kNotThisClass, "Invalid argument 1"};
  lua_getglobal(L, "errors");
  for (int i = 0; i < 4; ++i) {
    // Lua arrays start at 1, hence i + 1. Each message is popped after its check, so that index -1
    // is the errors table again in the next round.
    lua_rawgeti(L, -1, i + 1);
    // lua_tostring gives a null pointer for nil, and comparing a std::string with that is
    // undefined, so "nil" takes its place.
    EXPECT_EQ(lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil", expected[i]) << i;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// A page the shell shows (a component it creates, attaches and destroys)
// whose content a script keeps parts of, and a clock that goes on updating
// them after the page has gone.
const std::string kPageMovie = R"(<movie library="Pages">
  <character id="1" name="Home" type="ComponentClipCharacter">
    <component name="header" width="100" height="20"/>
    <text name="time" width="100" height="20" text="12:00"/>
    <script>
      local page = ...
      keptPage = page
      keptText = page:FindChild("time")
      keptHeader = molvo.movie:FindAsset("header")
      keptParent = keptText:GetParent()
      page.OnUpdate:Connect(function(asset) keptFromHandler = asset end)
    </script>
  </character>
  <character id="2" name="Blank" type="ComponentClipCharacter"><component name="empty"/></character>
  <root><group name="GizmoDock"/><component name="clock"/></root>
  <script name="main"><![CDATA[
    ticks, failures = 0, {}
    -- The clock outlives every page: each tick writes to the kept text.
    molvo.movie:FindAsset("clock").OnUpdate:Connect(function()
      ticks = ticks + 1
      if keptText then keptText:SetText("tick " .. ticks) end
    end)
    function Use(name)
      local kept = _G[name]
      local ok, message = pcall(function() return kept:GetName(), kept.OnUpdate, kept:GetChildCount() end)
      return ok and "alive" or message
    end
  ]]></script>
</movie>)";

// Reproduction: a page's assets kept by its script, the page replaced by
// another character or destroyed by the shell, the Lua garbage collected;
// every use is the clean error, and the clock that writes to the kept text
// gets that error at each tick and goes on.
TEST_F(MolvoTest, AssetsKeptAfterTheirPageHasGoneReadAsGone) {
  const std::string kGone = "molvo: the object is null or of another class";
  struct Case {
    const char* name;
    bool destroyPage;  // else its content is replaced
    std::vector<std::pair<const char*, std::string>> after;
  };
  // Replacing the content destroys the old children but not the page, so the text and the header
  // are gone. The page, the asset its handler received and the text's parent, which is the page
  // itself, stay alive. Destroying the page ends all five.
  const Case cases[] = {
      {"content replaced",
       false,
       {{"keptText", kGone},
        {"keptHeader", kGone},
        {"keptFromHandler", "alive"},
        {"keptPage", "alive"},
        {"keptParent", "alive"}}},
      {"page destroyed",
       true,
       {{"keptText", kGone},
        {"keptHeader", kGone},
        {"keptFromHandler", kGone},
        {"keptPage", kGone},
        {"keptParent", kGone}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    molvo::Ref<molvo::Movie> movie = LoadMovie(kPageMovie);
    lua_State* L = movie->GetLuaState();
    // The test owns the page, as the shell would, and attaches it by plain pointer. This lets
    // page.reset() below destroy it while the movie goes on.
    auto page = std::make_unique<molvo::Component>(u"page");
    movie->FindAsset(u"GizmoDock")->AttachChild(page.get(), true);
    ASSERT_TRUE(page->SetComponentClipCharacter(u"Pages", u"Home"));
    movie->Update();  // loads the page: its script keeps its parts
    movie->Update();  // its update handler keeps the page
    // Shows that the kept assets can be used beforehand, so a later error comes from the
    // replacement or destruction and not from the way they were kept.
    ASSERT_EQ(luaL_dostring(L, "before = Use('keptText') .. Use('keptFromHandler')"), 0) << lua_tostring(L, -1);
    EXPECT_EQ(Global(L, "before"), "alivealive");
    EXPECT_EQ(static_cast<molvo::GLESText*>(page->FindFirstByName(u"time"))->GetText(), u"tick 2");

    if (test.destroyPage) {
      page.reset();
    } else {
      ASSERT_TRUE(page->SetComponentClipCharacter(u"Pages", u"Blank"));
    }
    // The kept values are globals, so a full collection cannot remove them. They must still answer
    // with the error although their assets no longer exist.
    lua_gc(L, LUA_GCCOLLECT, 0);
    TraceLines().clear();
    movie->Update();
    movie->Update();
    // Two ticks came before the change and two after. The clock raises ticks before it touches the
    // text, so 4 shows that its handler stayed connected despite the errors.
    EXPECT_EQ(Global(L, "ticks"), "4") << "the clock goes on";
    int errors = 0;
    for (const std::string& line : TraceLines()) errors += line.find(kGone) != std::string::npos;
    EXPECT_EQ(errors, 2) << "one clean error per tick";
    for (const auto& [name, expected] : test.after) {
      // Use catches the error itself and returns its text, so the chunk succeeds even when the
      // asset is gone; a non-zero result here would be a fault in the chunk.
      ASSERT_EQ(luaL_dostring(L, ("result = Use('" + std::string(name) + "')").c_str()), 0) << lua_tostring(L, -1);
      EXPECT_EQ(Global(L, "result"), expected) << name;
    }
  }
}

// A feed of plain list items, standing in for an item generator.
struct ItemFeed : molvo::IListFeed {
  // Set from Initialize to Uninitialize, that is, while a list uses this feed. Realize and
  // QueueRecycle work through it and need it set.
  molvo::IListHost* host = nullptr;
  std::int32_t count = 5;
  // Owns the items. The pointer that Realize hands out is valid until QueueRecycle erases the
  // index or the feed is destroyed.
  std::map<std::int32_t, std::unique_ptr<molvo::ComponentListItem>> items;
  std::vector<std::int32_t> recycled;

  void Initialize(molvo::IListHost* h, molvo::Movie*, molvo::LibraryManager*) override { host = h; }
  void Uninitialize() override { host = nullptr; }
  std::int32_t GetCount() const override { return count; }
  // Creates the item on the first request for an index and returns the same one until it is
  // recycled. Indexing the map makes an empty slot, which is then filled.
  molvo::IListItem* Realize(std::int32_t index, bool*) override {
    auto& item = items[index];
    if (!item) {
      item = std::make_unique<molvo::ComponentListItem>(u"item");
      item->TakeContextOf(*host->GetItemContainer());
      host->AddItemComponent(item->GetComponent());
    }
    return item.get();
  }
  void QueueRecycle(std::int32_t index) override {
    recycled.push_back(index);
    // The component leaves the host before the erase destroys its item; the other way round, the
    // host would be handed a dead component. The count check keeps items[index] from creating an
    // empty slot and reading through a null pointer.
    if (items.count(index)) host->RemoveItemComponent(items[index]->GetComponent());
    items.erase(index);
  }
};

TEST_F(MolvoTest, AListRealizesTheEntriesThatFitAndRecyclesTheRest) {
  molvo::Ref<molvo::Movie> movie = LoadMovie(R"(<movie><root>
    <list name="list" width="200" height="100" itemheight="40"/></root></movie>)");
  auto* list = dynamic_cast<molvo::List*>(movie->FindAsset(u"list"));
  ASSERT_NE(list, nullptr);
  ItemFeed feed;
  // The feed gets its host at once, but the entries are realized only at the next update.
  list->SetFeed(&feed);
  EXPECT_EQ(feed.host, list);
  movie->Update();
  ASSERT_EQ(list->GetChildren().size(), 3u);  // 100 / 40, rounded up
  EXPECT_EQ(static_cast<molvo::Component*>(list->GetChildren()[2])->GetY(), 80);
  EXPECT_EQ(list->GetChildren()[0]->GetMovie(), movie.get());
  // Three rows fit, but of the 5 entries only 3 and 4 remain from index 3 on. The entries shown
  // before, 0 to 2, are recycled in ascending order.
  list->SetFirstVisible(3);
  movie->Update();
  EXPECT_EQ(feed.recycled, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(list->GetChildren().size(), 2u) << "indices 3 and 4";
  // Taking the feed away removes its items from the list while the feed still exists. The feed is
  // a local declared after the movie, so it would otherwise be destroyed first.
  list->SetFeed(nullptr);
  EXPECT_EQ(feed.host, nullptr);
  EXPECT_TRUE(list->GetChildren().empty());
}

}  // namespace
}  // namespace molvo_test
