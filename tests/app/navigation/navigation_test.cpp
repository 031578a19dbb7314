// Navigation on the engine stand-in: locations, history, the request steps
// on engine updates, shell-outs and a movie without "GizmoDock".
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/binding/runtime.h"
#include "tests/support/recording_log.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using NavigationTest = ShellTest;

// FindPage is asked directly, so nothing is navigated. The table fixes the lookup rules: slash and
// backslash separate alike, a backslash right after the scheme is skipped, an empty location gives
// start.page, and a bare group such as Home gives its a.page. An unknown group fails even when the
// page name exists elsewhere.
TEST_F(NavigationTest, LocationsReachTheirPages) {
  struct Case {
    const char16_t* location;
    const char* page;  // null: not found
  };
  const Case cases[] = {
      {u"Lumvik://", "start.page"},           {u"Lumvik://Home", "a.page"},
      {u"Lumvik://Home/b.page", "b.page"},    {u"Lumvik://Home\\b.page", "b.page"},
      {u"Lumvik://\\Home\\c.page", "c.page"}, {u"Lumvik://Nowhere/a.page", nullptr},
      {u"Lumvik://Home/none.page", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = Lumvik::Navigation::FindPage(c.location, navigation().GetTopLevelPageGroup());
    if (!c.page) {
      EXPECT_FALSE(found) << Utf8(c.location);
      continue;
    }
    // ASSERT leaves the test here, because the next line dereferences the result.
    ASSERT_TRUE(found) << Utf8(c.location);
    EXPECT_EQ(Utf8(found->second->GetLocation().GetPath()).ends_with(c.page), true) << Utf8(c.location);
  }
}

// The history holds the pages that were left, not the current one: after a, b and c it is a, b.
// Going back takes b off the end and does not add c, so only a remains. The third call finds the
// history empty, returns false and leaves a.page in place.
TEST_F(NavigationTest, BackWalksTheHistory) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  EXPECT_TRUE(navigation().GetHistory().empty());  // the first navigation adds nothing
  NavigateAndSettle(u"Lumvik://Home\\b.page");
  NavigateAndSettle(u"Lumvik://Home\\c.page");
  ASSERT_EQ(navigation().GetHistory().size(), 2u);

  EXPECT_TRUE(navigation().NavigateBack());
  EXPECT_EQ(Current(), "Lumvik://Home\\b.page");
  ASSERT_EQ(navigation().GetHistory().size(), 1u);
  EXPECT_EQ(Utf8(navigation().GetHistory()[0].ToString()), "Lumvik://Home\\a.page");
  // Lets the step back run to its end before the next one begins; a navigation with an old page
  // takes three updates, as StepsRunOnEngineUpdates shows.
  Update(4);
  EXPECT_TRUE(navigation().NavigateBack());
  EXPECT_EQ(Current(), "Lumvik://Home\\a.page");
  Update(4);
  EXPECT_FALSE(navigation().NavigateBack());
  EXPECT_EQ(Current(), "Lumvik://Home\\a.page");
}

// The new location is compared with the current one after the separators are evened out, so
// Home/b.page?x=1 equals Home\b.page?x=1 and is refused. A different query is enough to count as a
// new location: x=2 is accepted and adds a second history entry.
TEST_F(NavigationTest, SameLocationAndQueryIsRefused) {
  NavigateAndSettle(u"Lumvik://Home\\a.page?x=1");
  NavigateAndSettle(u"Lumvik://Home\\b.page?x=1");
  Lumvik::Request* request = navigation().GetCurrentRequest();
  EXPECT_FALSE(navigation().Navigate(calvane::URL(u"Lumvik://Home/b.page?x=1")));
  EXPECT_EQ(navigation().GetHistory().size(), 1u);
  // The same pointer shows that the refused call did not replace the running request.
  EXPECT_EQ(navigation().GetCurrentRequest(), request);
  EXPECT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page?x=2")));
  EXPECT_EQ(navigation().GetHistory().size(), 2u);
}

// Navigate has to reject both locations before it touches the current location or the history, so
// a failed call needs no undoing.
TEST_F(NavigationTest, UnknownAndBarePagesChangeNothing) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  for (const char16_t* location : {u"Lumvik://Home\\none.page", u"Lumvik://Home\\bare.page"}) {
    EXPECT_FALSE(navigation().Navigate(calvane::URL(location))) << Utf8(location);
  }
  EXPECT_EQ(Current(), "Lumvik://Home\\a.page");
  EXPECT_TRUE(navigation().GetHistory().empty());
}

// Traces one navigation without an old page and one with. The first attaches its component inside
// Navigate at opacity 0 and needs one update to show it and to turn input and dialogs back on. The
// second does nothing inside the call and then takes three updates: swap the pages, enable input,
// remove the old page.
TEST_F(NavigationTest, StepsRunOnEngineUpdates) {
  molvo::Asset& dock = Dock(u"GizmoDock");
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\a.page")));
  // Once the second navigation has started, this pointer is only compared by address and no longer
  // dereferenced.
  Lumvik::Request* first = navigation().GetCurrentRequest();
  // First navigation: the component is made during Begin, invisible.
  ASSERT_NE(first->GetComponent(), nullptr);
  EXPECT_EQ(first->GetComponent()->GetOpacity(), 0);
  EXPECT_FALSE(app_.inputEnabled);
  EXPECT_FALSE(dialogs().GetDialogsEnabled());
  Update();
  EXPECT_EQ(first->GetComponent()->GetOpacity(), Lumvik::Navigation::kFullOpacity);
  EXPECT_TRUE(app_.inputEnabled);
  EXPECT_TRUE(dialogs().GetDialogsEnabled());
  Update();

  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page")));
  Lumvik::Request* second = navigation().GetCurrentRequest();
  EXPECT_EQ(second->GetPreviousRequest(), first);
  EXPECT_FALSE(app_.inputEnabled);
  EXPECT_EQ(second->GetComponent(), nullptr);  // nothing inside the call
  Update();                                    // the old page goes out, the new one is attached
  ASSERT_NE(second->GetComponent(), nullptr);
  EXPECT_FALSE(app_.inputEnabled);
  // Old and new page share the dock during the change, so two children are expected until the
  // clean-up.
  EXPECT_EQ(dock.GetChildren().size(), 2u);
  Update();  // the new component's first update
  EXPECT_TRUE(app_.inputEnabled);
  EXPECT_EQ(dock.GetChildren().size(), 2u);
  // Compaction belongs to the removal of an old page. The first navigation had none to remove, so
  // the count is still 0 here and becomes 1 with the clean-up below.
  EXPECT_EQ(app_.compactions, 0);
  Update();  // the next dock update: the old page is cleaned up
  EXPECT_FALSE(second->HasPreviousRequest());
  ASSERT_EQ(dock.GetChildren().size(), 1u);
  EXPECT_EQ(dock.GetChildren()[0], second->GetComponent());
  EXPECT_EQ(app_.compactions, 1);
}

// The query of the location wins over the defaults of the component reference: theme stays light
// as given, while mode, which the location lacks, is filled in as page. The request itself is put
// into the page's Lua state as the global _request.
TEST_F(NavigationTest, RequestIsPublishedAndTakesReferenceDefaults) {
  static swig_type_info requestType{"_p_Lumvik__Request", "Lumvik::Request *", nullptr, nullptr, nullptr, 0};
  // The type record is one static pointer for the whole process. It is set before Navigate because
  // the first page is attached, and its Lua state made, inside that call; the last line sets it
  // back to null for the tests that follow.
  calvane::ScriptType<Lumvik::Request>::record = &requestType;
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\a.page?theme=light")));
  Lumvik::Request* request = navigation().GetCurrentRequest();
  EXPECT_EQ(Utf8(request->GetURL()->GetParameter(u"theme")), "light");
  EXPECT_EQ(Utf8(request->GetURL()->GetParameter(u"mode")), "page");
  lua_State* L = request->GetComponent()->GetLuaState();
  ASSERT_NE(L, nullptr);
  lua_getglobal(L, "_request");
  const swig_lua_userdata* published = swigrt::ToRecord(L, -1);
  ASSERT_NE(published, nullptr);
  // The script holds the request object itself, not a copy.
  EXPECT_EQ(published->ptr, request);
  // Takes the value pushed by lua_getglobal off again, so the component's Lua stack is left as it
  // was found.
  lua_pop(L, 1);
  calvane::ScriptType<Lumvik::Request>::record = nullptr;
}

// Connected to NavigateInFrom, this empty handler takes over the way in and never reports its end,
// so the request keeps its previous request until someone calls NavigateComplete or navigates
// again.
void NeverCompletes(std::int32_t) {}

// Being shown and being complete are separate states: input returns although the old page is still
// the first child of the dock. The following Navigate leaves the old page alone too; it is
// destroyed at the first update after that.
TEST_F(NavigationTest, PageThatNeverCompletesKeepsTheOldPageUntilTheNextNavigation) {
  molvo::Asset& dock = Dock(u"GizmoDock");
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  molvo::Component* oldComponent = navigation().GetCurrentRequest()->GetComponent();
  // The token outlives the component and its inner pointer turns null when the component is
  // destroyed, so the end of the old page can be seen without touching freed memory.
  const std::shared_ptr<molvo::Asset*> oldAlive = oldComponent->GetLifeToken();
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page")));
  // The request exists only after Navigate, and the way in starts only with an update, so this is
  // the moment to connect the handler.
  navigation().GetCurrentRequest()->NavigateInFrom.ConnectFunction(&NeverCompletes);
  Update(6);
  EXPECT_TRUE(app_.inputEnabled);  // shown, but never completed
  ASSERT_EQ(dock.GetChildren().size(), 2u);
  EXPECT_EQ(dock.GetChildren()[0], oldComponent);

  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\c.page")));
  EXPECT_EQ(dock.GetChildren()[0], oldComponent);
  Update();
  EXPECT_EQ(*oldAlive, nullptr);
}

// NavigateComplete only marks the request as finished. The previous request is still there right
// after the call and is dropped by the next update.
TEST_F(NavigationTest, NavigateCompleteFinishesOnTheNextDockUpdate) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page")));
  Lumvik::Request* request = navigation().GetCurrentRequest();
  request->NavigateInFrom.ConnectFunction(&NeverCompletes);
  // Three updates would finish an ordinary navigation; the handler is what keeps the previous
  // request alive here.
  Update(3);
  ASSERT_TRUE(request->HasPreviousRequest());
  request->NavigateComplete();
  EXPECT_TRUE(request->HasPreviousRequest());
  Update();
  EXPECT_FALSE(request->HasPreviousRequest());
}

// A location with a command is launched as a program and Navigate returns true, yet location,
// history and request stay untouched. The parameters arrive with their quotes intact, as -a "b c",
// so splitting them is left to the launch.
TEST_F(NavigationTest, ShellOutIsLaunchedAndLeavesEverythingAsItWas) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  NavigateAndSettle(u"Lumvik://Home\\b.page");
  Lumvik::Request* request = navigation().GetCurrentRequest();
  EXPECT_TRUE(navigation().Navigate(
      calvane::URL(u"Lumvik://Tools/SHELL.page?command=\\Windows\\calc.exe&parameters=-a \"b c\"")));
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, "\\Windows\\calc.exe");
  EXPECT_EQ(launches[0].commandLine, "-a \"b c\"");
  EXPECT_FALSE(launches[0].spawned);  // unmapped programs are only recorded
  EXPECT_EQ(Current(), "Lumvik://Home\\b.page");
  EXPECT_EQ(navigation().GetHistory().size(), 1u);
  EXPECT_EQ(navigation().GetCurrentRequest(), request);
  // Without a command it is an ordinary (unknown) page.
  EXPECT_FALSE(navigation().Navigate(calvane::URL(u"Lumvik://Tools/shell.page")));
}

// Unlike an unknown page, which returns false, a movie without the dock makes Navigate throw. It
// must do so before it changes any state, since location, history and request are compared
// afterwards.
TEST_F(NavigationTest, MissingGizmoDockChangesNothing) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  Lumvik::Request* request = navigation().GetCurrentRequest();
  navigation().SetMovie(LoadMovie(u"\\Windows\\Bare.kv"));
  try {
    navigation().Navigate(calvane::URL(u"Lumvik://Home\\b.page"));
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Navigation::Navigate could not find the molvo group GizmoDock");
  }
  EXPECT_EQ(Current(), "Lumvik://Home\\a.page");
  EXPECT_TRUE(navigation().GetHistory().empty());
  EXPECT_EQ(navigation().GetCurrentRequest(), request);
  // Puts the fixture's own movie back, so the bare one does not stay attached to the navigation.
  navigation().SetMovie(movie_);
}

// Pages whose component cannot be attached, beside one that can.
const char16_t kBrokenPages[] =
    u"\uFEFF<Lumvik MolvoPath='Lumvik.kv'><Navigation><PageGroup>"
    u"<Page Name='good.page' Order='1' Default='true' PackageName='p'>"
    u"<ComponentReference Name='page' MolvoPath='pages.kv' Component='Card'/></Page>"
    u"<Page Name='nocharacter.page' Order='2' PackageName='p'>"
    u"<ComponentReference Name='page' MolvoPath='pages.kv' Component='Missing'/></Page>"
    u"<Page Name='nomovie.page' Order='3' PackageName='p'>"
    u"<ComponentReference Name='page' MolvoPath='absent.kv' Component='Card'/></Page>"
    u"</PageGroup></Navigation></Lumvik>";

// Swaps the fixture's pages for kBrokenPages and records what the navigation logs. The good page
// is the default; the other two name a missing character and a missing movie, so both are found by
// their location and fail only when they are attached.
class BrokenPagesTest : public ShellTest {
 protected:
  // The order matters: the base builds the objects used here, Apply fills the navigation in file_,
  // and app_ then gets a plain pointer to it. Movie and log are set last, on the navigation that
  // the tests will use.
  void SetUp() override {
    ShellTest::SetUp();
    Lumvik::ApplicationConfiguration configuration;
    ASSERT_TRUE(configuration.LoadUnits(kBrokenPages));
    configuration.Apply(file_, factory_);
    app_.navigation = file_.navigation.get();
    navigation().SetMovie(movie_);
    navigation().SetLog(log_.Logger(u"navigation"));
  }
  std::size_t PagesInDock() { return Dock(u"GizmoDock").GetChildren().size(); }

  lumvik_test::RecordingLog log_;
};

// Navigate still returns true, because with an old page the attaching happens in a later update.
// The failure is logged instead of thrown, and input stays off since the step that enables it is
// not reached. Two failures in a row must not block the next good navigation.
TEST_F(BrokenPagesTest, APageThatCannotBeAttachedEndsTheNavigationAndTheShellGoesOn) {
  NavigateAndSettle(u"Lumvik://good.page");
  struct Case {
    const char16_t* location;
    // The middle field is the name passed to Logger in SetUp.
    std::string logged;
  };
  const Case cases[] = {
      {u"Lumvik://nocharacter.page",
       "3|navigation|Request::NavigateIn could not attach the page Lumvik://nocharacter.page: "
       "Page::Attach could not set the GizmoRoot character on the root component: the movie \\Windows\\pages.kv has no "
       "character \"Missing\""},
      {u"Lumvik://nomovie.page",
       "3|navigation|Request::NavigateIn could not attach the page Lumvik://nomovie.page: "
       "Lumvik::ComponentReference::Attach could not load it's referenced movie."},
  };
  for (const Case& c : cases) {
    // Each case is judged on its own log lines only.
    log_.Clear();
    EXPECT_TRUE(navigation().Navigate(calvane::URL(c.location)));
    Update(4);  // the old page goes out and the new one fails at an engine update
    EXPECT_TRUE(log_.Has(c.logged)) << c.logged;
    EXPECT_FALSE(app_.inputEnabled) << "input stays off";
  }
  NavigateAndSettle(u"Lumvik://good.page");
  EXPECT_EQ(Current(), "Lumvik://good.page");
  EXPECT_TRUE(app_.inputEnabled);
  Update(2);
  EXPECT_EQ(PagesInDock(), 1u) << "the failed pages are cleaned up";
}

// With no old page the attaching is tried inside Navigate, so input is off and the dock empty
// without any update. The call still returns true, and a good page afterwards recovers.
TEST_F(BrokenPagesTest, AFirstPageThatCannotBeAttachedIsLoggedToo) {
  EXPECT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://nomovie.page")));
  EXPECT_FALSE(app_.inputEnabled);
  EXPECT_EQ(PagesInDock(), 0u);
  NavigateAndSettle(u"Lumvik://good.page");
  EXPECT_TRUE(app_.inputEnabled);
}

// Setting the out parameter to true tells NavigateHome that the handler has dealt with the call.
void ClaimHome(out_param<bool> handled) { handled.set(true); }

// A claimed call changes neither location nor history. An unclaimed one goes to start.page and
// empties the history, so there is no way back from home.
TEST_F(NavigationTest, HomeCanBeClaimedOrGoesToTheFirstVisiblePage) {
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  NavigateAndSettle(u"Lumvik://Home\\b.page");
  navigation().OnNavigateHome.ConnectFunction(&ClaimHome);
  navigation().NavigateHome();
  EXPECT_EQ(Current(), "Lumvik://Home\\b.page");
  EXPECT_EQ(navigation().GetHistory().size(), 1u);

  navigation().OnNavigateHome.DisconnectFunction(&ClaimHome);
  // Fetched before the call, since the current request is a different one afterwards. No update
  // runs in between, so the old component still exists when its opacity is read.
  molvo::Component* shown = navigation().GetCurrentRequest()->GetComponent();
  navigation().NavigateHome();
  EXPECT_EQ(Current(), "Lumvik://start.page");
  EXPECT_TRUE(navigation().GetHistory().empty());
  EXPECT_EQ(shown->GetOpacity(), 0);  // hidden at once
}

// Going from start.page to a page inside Home clears the title at once, and the first update sets
// the new one.
TEST_F(NavigationTest, TitleAndFrameState) {
  int titleChanges = 0;
  struct Counter {
    int* count;
    void Count() { ++*count; }
  } counter{&titleChanges};
  navigation().OnTitleChanged.ConnectMember(&counter, &Counter::Count);
  NavigateAndSettle(u"Lumvik://");
  EXPECT_EQ(Utf8(navigation().GetTitle()), "Start");
  // One location above the other: empty until the new page comes in.
  ASSERT_TRUE(navigation().Navigate(calvane::URL(u"Lumvik://Home\\a.page")));
  EXPECT_EQ(Utf8(navigation().GetTitle()), "");
  Update();
  EXPECT_EQ(Utf8(navigation().GetTitle()), "A");
  const int before = titleChanges;
  // Listeners cannot take the event as proof of a new title.
  navigation().SetTitle(navigation().GetTitle());
  EXPECT_EQ(titleChanges, before + 1);  // fires even when unchanged
  EXPECT_TRUE(navigation().GetTitlebarVisibility());
  // 100 shifted left by 16 bits, that is 6,553,600.
  EXPECT_EQ(navigation().GetTabTrayOpacity(), 100 << 16);
  EXPECT_FALSE(navigation().GetTabVisibility());
}

// The smallest object that can be stored: its raw characters are the serialized form.
class Bytes final : public IBinarySerializable {
 public:
  explicit Bytes(std::string value = {}) : value(std::move(value)) {}
  Lumvik::Services::BinaryRegistryData Serialize() const override {
    return {value.data(), static_cast<std::uint32_t>(value.size())};
  }
  // assign copies the bytes, so the value does not depend on the registry data afterwards. Empty
  // data counts as a failure.
  bool Deserialize(const Lumvik::Services::BinaryRegistryData& data) override {
    value.assign(reinterpret_cast<const char*>(data.GetData()), data.GetCount());
    return !value.empty();
  }
  std::string value;
};

// The location carries only a key, and the bytes are kept elsewhere under it. Each call makes a
// new key, so writing id again does not overwrite the first object, and an older location that
// still holds the first key can restore it. A missing parameter returns false.
TEST_F(NavigationTest, ObjectsTravelThroughLocationParameters) {
  calvane::URL location(u"Lumvik://Home\\a.page");
  Lumvik::Navigation::SerializeToURLParameter(location, u"id", Bytes("first"));
  const BString firstKey = location.GetParameter(u"id");
  Lumvik::Navigation::SerializeToURLParameter(location, u"id", Bytes("second"));
  const BString secondKey = location.GetParameter(u"id");
  EXPECT_NE(Utf8(firstKey), Utf8(secondKey));

  Bytes restored;
  EXPECT_TRUE(Lumvik::Navigation::DeserializeFromURLParameter(location, u"id", restored));
  EXPECT_EQ(restored.value, "second");
  calvane::URL older(u"Lumvik://x.page");
  older.SetParameter(u"id", firstKey);
  EXPECT_TRUE(Lumvik::Navigation::DeserializeFromURLParameter(older, u"id", restored));
  EXPECT_EQ(restored.value, "first");
  EXPECT_FALSE(Lumvik::Navigation::DeserializeFromURLParameter(location, u"missing", restored));
}

}  // namespace
}  // namespace shelltest
