// The page tree on a real store and a real engine movie: the stored hidden
// flag driving visibility, component references attaching and detaching
// through the library manager, and page titles.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config/application_configuration.h"
#include "app/config/deserializer.h"
#include "app/pages/page_group.h"
#include "app/pages/page_objects.h"
#include "molvo/engine.h"
#include "molvo/test_control.h"
#include "platform/device/device_path.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "services/store/store.h"
#include "tests/support/ui_thread.h"

namespace {

using Lumvik::Services::Lifetime_Permanent;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// Stands in for the application around the pages: it supplies the store, marks localized text and
// loads the movies that component references name, counting each attempt.
class TestHost final : public Lumvik::IPageHost {
 public:
  Lumvik::Services::StorePtr GetStore() override { return store; }
  BString LocalizeText(const BString& text) override {
    // Text that starts with "[[" gets a visible prefix and other text comes back unchanged, so a
    // title shows whether it was treated as a localization key.
    return text.view().starts_with(u"[[") ? BString(u"localized ") + text : text;
  }
  molvo::Ref<molvo::Movie> CreateReferencedMovie(const calvane::URL& location) override {
    // Counted before the load, so a failed attempt counts too. A count that stays at 1 therefore
    // proves that the movie was not even asked for again.
    ++moviesCreated;
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    // An empty reference tells the caller that the movie could not be loaded; Attach turns it into
    // an exception.
    if (!movie->Load(location.ToString(), u"en-us", true)) return {};
    return movie;
  }
  Lumvik::Services::StorePtr store{new Lumvik::Services::Store};
  int moviesCreated = 0;
};

// Publishes an engine asset under a global name, as requests publish themselves.
class AssetGlobal final : public Lumvik::IScriptGlobal {
 public:
  // Keeps a reference, so the asset must outlive this object.
  explicit AssetGlobal(molvo::Asset& asset) : asset_(asset) {}
  calvane::SwigScriptObject GetScriptObject() override {
    return {calvane::ScriptType<molvo::Asset>::record, &asset_, false};
  }
  // The Card script looks up this very name, which is how a test can tell whether the global was
  // there when the script ran.
  BString GetGlobalName() override { return u"_request"; }

 private:
  molvo::Asset& asset_;
};

// When its script runs, Card stores the name of the asset behind _request in "seen", or "none" if
// no such global exists.
const char kReferencedMovie[] = R"(<movie library="Pages">
  <character id="1" name="Card" type="ComponentClipCharacter">
    <component name="face" width="10" height="10"/>
    <script>local self = ... ; loads = (loads or 0) + 1; seen = _request and _request:GetName() or "none"</script>
  </character>
  <root/>
</movie>)";

// The empty group serves as the parent under which the tests attach components.
const char kMainMovie[] = R"(<movie library="Main"><root><group name="GizmoDock"/></root></movie>)";

// One reference works, one names a movie file that is not written, and one names a character its
// movie lacks, so attaching can fail at two different stages. The page main.page says
// Visibility='false' to show later that the store has the last word.
const char16_t kPageFile[] =
    u"\uFEFF<Lumvik MolvoPath='Lumvik.kv'><PageGroup><PageGroup Name='Home'>"
    u"<Page Name='main.page' Order='1' PackageName='p' Title='[[HomeTitle]]' Visibility='false'>"
    u"  <ComponentReference Name='page' MolvoPath='pages.kv' Component='Card' SmartComponent='true'/>"
    u"  <ComponentReference Name='missing' MolvoPath='nowhere.kv' Component='Card'/>"
    u"  <ComponentReference Name='wrong' MolvoPath='pages.kv' Component='NoSuchCharacter'/>"
    u"</Page>"
    u"<Page Name='other.page' Order='2' PackageName='p' Title='Plain'/>"
    u"</PageGroup></PageGroup></Lumvik>";

// The root of the file: keeps its top-level page group.
class Root final : public Lumvik::IConfiguredObject {
 public:
  // Takes ownership of a page group and ignores objects of other kinds. A second top-level group
  // would replace the first.
  void AttachConfiguredObject(std::int32_t kind, const BString&,
                              std::unique_ptr<Lumvik::IConfiguredObject> object) override {
    if (auto group = Lumvik::KindCast<Lumvik::PageGroup>(kind, std::move(object))) top = std::move(group);
  }
  void Deserialize(Lumvik::IDeserializer& reader) override { reader.LoadObjects(*this); }
  std::unique_ptr<Lumvik::PageGroup> top;
};

// Builds a page tree from kPageFile for each test, with a temporary directory as the device root
// and a freshly initialized engine. The tree is not attached to a location yet; a test that needs
// this calls SetPath itself.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/lumvik-pages-XXXXXX";
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
    winreg::testing::Reopen();
    molvo::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    std::filesystem::create_directories(root_ / "Windows");
    Write("Windows/pages.kv", kReferencedMovie);
    // The factory must know the page classes before Apply below creates objects through it.
    Lumvik::RegisterPageObjects(factory_, host_);
    Lumvik::ApplicationConfiguration configuration;
    ASSERT_TRUE(configuration.LoadUnits(kPageFile));
    configuration.Apply(file_, factory_);
    // The next line dereferences top, so the set-up has to stop here if no page group was read.
    ASSERT_TRUE(file_.top);
    // Borrowed from the tree: the pointer dangles as soon as file_.top is reset.
    main_ = file_.top->FindGroup(u"Home")->FindPage(u"main.page");
  }
  void TearDown() override {
    // The pages go before the store they listen to, and the movie before the engine is shut down.
    // The directory is removed last, once the device root no longer points to it.
    file_.top.reset();
    host_.store.reset();
    movie_ = {};
    molvoDeinitialize();
    molvo::testing::Reset();
    winreg::testing::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before a
  // movie loads it.
  void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }

  // The running movie with its "GizmoDock".
  molvo::Asset& Dock() {
    Write("Windows/Lumvik.kv", kMainMovie);
    movie_ = molvo::Ref<molvo::Movie>(new molvo::Movie);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a reference. The returned asset lives in movie_, which keeps it alive for the
    // test.
    EXPECT_TRUE(movie_->Load(u"\\Windows\\Lumvik.kv", u"en-us", false));
    return *movie_->FindAsset(u"GizmoDock");
  }

  // One log is connected to both pages, so it also records which page changed first.
  struct VisibilityLog {
    void OnChanged(Lumvik::Page* page, bool visible) { changes.emplace_back(page, visible); }
    std::vector<std::pair<Lumvik::Page*, bool>> changes;
  };

  std::filesystem::path root_;
  MainDispatcher ui_;
  TestHost host_;
  Lumvik::ConfiguredObjectFactory factory_;
  // Declared after host_ and factory_, so the tree is destroyed before the two objects it was
  // built with.
  Root file_;
  Lumvik::Page* main_ = nullptr;
  molvo::Ref<molvo::Movie> movie_;
};

TEST_F(PagesTest, StoredHiddenFlagDecidesVisibilityOnceThePageHasItsLocation) {
  Lumvik::Page* other = file_.top->FindGroup(u"Home")->FindPage(u"other.page");
  host_.store->SetIntValue(Lifetime_Permanent, u"Lumvik://Home\\other.page.hidden", 1);
  VisibilityLog log;
  main_->OnVisibilityChanged.ConnectMember(&log, &VisibilityLog::OnChanged);
  other->OnVisibilityChanged.ConnectMember(&log, &VisibilityLog::OnChanged);
  EXPECT_FALSE(main_->GetVisibility());  // as the file says, until the tree is attached

  file_.top->SetPath(calvane::URL(u"Lumvik://"), 0);
  using Change = std::pair<Lumvik::Page*, bool>;
  // Both changes arrive during SetPath itself. The page main.page has no stored flag and becomes
  // visible although the file says false; other.page has the flag 1 and is hidden.
  EXPECT_EQ(log.changes, (std::vector<Change>{{main_, true}, {other, false}}));

  file_.top->SetPath(calvane::URL(u"Lumvik://"), 0);  // connected once: no second handler
  host_.store->SetIntValue(Lifetime_Permanent, u"Lumvik://Home\\other.page.hidden", 0);
  // Later store changes are delivered through the UI thread's queue, so the test must run that
  // queue before the page can react.
  ASSERT_TRUE(ui_.RunUntil([&] { return log.changes.size() == 3; }));
  EXPECT_EQ(log.changes.back(), Change(other, true));
  host_.store->SetIntValue(Lifetime_Permanent, u"Lumvik://Home\\other.page.hidden", 1);
  ASSERT_TRUE(ui_.RunUntil([&] { return log.changes.size() == 4; }));
  EXPECT_EQ(log.changes.back(), Change(other, false));
  // A handler connected twice could deliver its second call after the wait above has ended.
  // Running the rest of the queue would bring it to light as a fifth entry.
  ui_.RunPending();
  EXPECT_EQ(log.changes.size(), 4u);

  // A destroyed page hears nothing more.
  file_.top.reset();
  host_.store->SetIntValue(Lifetime_Permanent, u"Lumvik://Home\\other.page.hidden", 0);
  // The store still posts its notification with the page gone; waiting for it makes sure that the
  // check below is made after delivery, not before.
  ASSERT_TRUE(ui_.WaitForPost());
  ui_.RunPending();
  EXPECT_EQ(log.changes.size(), 4u);
}

// The page attaches one component and a direct Attach adds a second from the same movie. The
// library manager must hold that movie once, for as long as either component is attached.
TEST_F(PagesTest, ComponentsAttachAndDetachThroughTheLibraryManager) {
  molvo::Asset& dock = Dock();
  molvo::Component first(u"first");
  // An existing child makes the order visible: CreateComponent puts its component after it, while
  // Attach without the append flag goes in front.
  dock.AttachChild(&first, true);

  molvo::Component* component = main_->CreateComponent(u"page", dock);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(main_->FindComponentReference(u"page")->GetComponent(), component);
  EXPECT_EQ(dock.GetChildren(), (std::vector<molvo::Asset*>{&first, component}));
  EXPECT_TRUE(component->IsSmartComponent());
  EXPECT_TRUE(component->IsLayoutEnabled());
  ASSERT_NE(component->GetComponentClip(), nullptr);
  EXPECT_EQ(Utf8(component->GetComponentClip()->GetName()), "Card");
  EXPECT_EQ(movie_->GetLibraryManager()->GetReferencedCount(), 1u);
  EXPECT_EQ(host_.moviesCreated, 1);

  // Without the append flag the component goes first; the movie is loaded once.
  molvo::Component second(u"second");
  AssetGlobal global(second);
  Lumvik::ComponentReference& reference = *main_->FindComponentReference(u"page");
  EXPECT_TRUE(reference.Attach(second, dock, false, &global));
  EXPECT_EQ(dock.GetChildren().front(), &second);
  EXPECT_EQ(host_.moviesCreated, 1);
  movie_->Update();  // both components load in the referenced movie's state
  lua_State* pages = second.GetLuaState();
  ASSERT_NE(pages, nullptr);
  lua_getglobal(pages, "seen");
  // The script saw "second", so the global was published by the time the component's script ran.
  EXPECT_STREQ(lua_tostring(pages, -1), "second");
  lua_pop(pages, 1);

  // The library stays while a component still shows it, and goes with the last.
  EXPECT_TRUE(main_->DetachComponent(u"page", dock));
  EXPECT_EQ(reference.GetComponent(), nullptr);
  EXPECT_EQ(dock.GetChildren(), (std::vector<molvo::Asset*>{&second, &first}));
  EXPECT_EQ(movie_->GetLibraryManager()->GetReferencedCount(), 1u);
  // The reference no longer holds this component, since DetachComponent cleared it, so the caller
  // names the one to remove.
  EXPECT_TRUE(reference.Detach(second, dock, &global));
  EXPECT_EQ(dock.GetChildren(), (std::vector<molvo::Asset*>{&first}));
  EXPECT_EQ(movie_->GetLibraryManager()->GetReferencedCount(), 0u);

  EXPECT_FALSE(main_->DetachComponent(u"page", dock));  // nothing attached any more
  // An unknown name gives a null pointer or false; exceptions are kept for a known reference that
  // fails to attach.
  EXPECT_EQ(main_->CreateComponent(u"no such name", dock), nullptr);
  EXPECT_FALSE(main_->DetachComponent(u"no such name", dock));
}

// The two failures leave different states behind. If the movie does not load, nothing is attached;
// if just the character is unknown, the component is already under the parent and has to be
// detached.
TEST_F(PagesTest, AttachFailuresReportTheirTexts) {
  molvo::Asset& dock = Dock();
  try {
    main_->CreateComponent(u"missing", dock);
    // Without this line the test would pass if no exception were thrown.
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Lumvik::ComponentReference::Attach could not load it's referenced movie.");
  }
  EXPECT_TRUE(dock.GetChildren().empty());
  EXPECT_EQ(main_->FindComponentReference(u"missing")->GetComponent(), nullptr);

  try {
    main_->CreateComponent(u"wrong", dock);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Page::Attach could not set the GizmoRoot character on the root component: the movie "
                 "\\Windows\\pages.kv has no character \"NoSuchCharacter\"");
  }
  ASSERT_EQ(dock.GetChildren().size(), 1u);  // stays under the parent
  // The reference still points to the half-built component, which is what lets DetachComponent
  // find and remove it.
  EXPECT_EQ(main_->FindComponentReference(u"wrong")->GetComponent(), dock.GetChildren().front());
  EXPECT_TRUE(main_->DetachComponent(u"wrong", dock));
  EXPECT_TRUE(dock.GetChildren().empty());
}

// A bracketed title comes back with the host's prefix, while a plain one passes through the same
// call unchanged.
TEST_F(PagesTest, TitlesGoThroughTheHostsLocalization) {
  EXPECT_EQ(Utf8(main_->GetTitle()), "localized [[HomeTitle]]");
  EXPECT_EQ(Utf8(file_.top->FindGroup(u"Home")->FindPage(u"other.page")->GetTitle()), "Plain");
}

}  // namespace
