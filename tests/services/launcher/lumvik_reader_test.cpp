// The page list from "\Windows\Lumvik.xml" with the engine stand-in: titles,
// preview movies loaded once each with the status module preloaded, and the
// descriptions that leave the list empty.
#include <gtest/gtest.h>

#include <memory>

#include "molvo/asset.h"
#include "molvo/engine.h"
#include "molvo/library.h"
#include "molvo/movie.h"
#include "molvo/test_control.h"
#include "molvo_base/test_control.h"
#include "services/launcher/lumvik_reader.h"
#include "tests/services/launcher/launcher_fixture.h"
#include "tests/support/lumvik_process.h"

namespace {

using namespace Qor::Services::Launcher;

// A preview movie with a localised title, the component that pages refer to, and a script. The
// script notes at load time whether the status module was already preloaded, which a check made
// after loading could not tell.
const std::string kPreviews = R"(<movie library="Previews">
  <strings locale="en-us"><string key="home_title">Start here</string></strings>
  <character id="1" name="HomeIcon" type="ComponentClipCharacter"><component name="i" width="4" height="4"/></character>
  <root/>
  <script name="main">statusPreloaded = package.preload["machine_status_svc"] ~= nil</script>
</movie>)";

// Counts requests for the status module. The reader asks once for each Lua state it prepares, so
// this also counts the preview movies loaded.
int g_statusLookups = 0;

// An empty table is enough, since the scripts only look for the module's presence. The return
// value tells Lua that one result is on the stack.
int OpenStatusModule(lua_State* L) {
  lua_newtable(L);
  return 1;
}

// Answers null for other names, and only the status module is counted.
lua_CFunction FindModule(const char* name) {
  if (std::string(name) != "machine_status_svc") return nullptr;
  ++g_statusLookups;
  return &OpenStatusModule;
}

class LumvikReaderTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    molvo::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    molvo::testing::ClearAssertionLog();
    g_statusLookups = 0;
    WriteFile("Windows/Main.kv", R"(<movie library="Main"><root/></movie>)");
    main_ = molvo::Ref<molvo::Movie>(new molvo::Movie);
    ASSERT_TRUE(main_->Load(u"\\Windows\\Main.kv", u"en-us", false));
    // The host refers to the main movie's library manager, so the engine must be running and the
    // movie loaded before this line.
    SetPreviewHost({main_->GetLibraryManager(), &FindModule});
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the host lets go of the library manager before its movie is
    // released, and the movie is released before the engine shuts down.
    SetPreviewHost({});
    main_ = molvo::Ref<molvo::Movie>();
    molvoDeinitialize();
    molvo::testing::Reset();
    LauncherTest::TearDown();
  }

  // Wraps the pages in the elements the reader looks for and stores them as UTF-16. The text goes
  // in as it is, so callers must pass well-formed XML.
  void WriteDescription(const std::u16string& pages) {
    WriteFile("Windows/Lumvik.xml", lumvik_test::Utf16File(u"<Lumvik><Navigation><PageGroup>" + pages +
                                                           u"</PageGroup></Navigation></Lumvik>"));
  }

  // Each page has two component references: one for the page itself and one for its preview, which
  // the reader finds by the name icon_selected. The last parameter lets a test misname it. Values
  // are not escaped, so quotes, ampersands and angle brackets must stay out of them.
  static std::u16string Page(const std::u16string& name, const std::u16string& title, const std::u16string& movie,
                             const std::u16string& reference = u"icon_selected") {
    return u"<Page Name=\"" + name + u"\" Title=\"" + title +
           u"\"><ComponentReference Name=\"page\" MolvoPath=\"x.kv\" "
           u"Component=\"Page\"/><ComponentReference Name=\"" +
           reference + u"\" MolvoPath=\"" + movie + u"\" Component=\"HomeIcon\"/></Page>";
  }

  molvo::Ref<molvo::Movie> main_;
};

TEST_F(LumvikReaderTest, PagesBecomeItemsWithLocalisedTitlesAndOneLoadPerPreviewMovie) {
  WriteFile("Windows/previews.kv", kPreviews);
  WriteFile("Windows/other.kv", R"(<movie library="Other"><root/></movie>)");
  WriteDescription(Page(u"main.page", u"[[home_title]]", u"previews.kv") + Page(u"news.page", u"News", u"previews.kv") +
                   Page(u"weather.page", u"Weather", u"other.kv"));
  LaunchItemList<LumvikItem> items;
  ASSERT_TRUE(LumvikReader()(items));
  ASSERT_EQ(items.size(), 3u);
  // The double brackets mark a key, looked up in the strings of the page's preview movie. The
  // plain title "News" is taken literally.
  EXPECT_EQ(items[0]->Name, u"Start here");
  EXPECT_EQ(items[0]->PageName, u"main.page");
  EXPECT_EQ(items[0]->ComponentName, u"HomeIcon");
  EXPECT_EQ(items[0]->LibraryName, u"Previews");
  EXPECT_EQ(items[1]->Name, u"News");
  EXPECT_EQ(items[1]->Index, 1);
  EXPECT_EQ(items[2]->LibraryName, u"Other");
  // Three pages name two different movies, so previews.kv is loaded once and shared by the first
  // two.
  EXPECT_EQ(g_statusLookups, 2);  // one Lua state per distinct movie

  molvo::Library* previews = main_->GetLibraryManager()->GetLibrary(u"Previews", false);
  ASSERT_NE(previews, nullptr);
  lua_State* L = previews->GetMovie()->GetLuaState();
  // Pushes the value the movie's script stored while loading; the pop below leaves the Lua stack
  // as it was.
  lua_getglobal(L, "statusPreloaded");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);

  ASSERT_TRUE(LumvikReader()(items));  // a second read replaces the libraries of the first
  // Still 2 and not 4: the libraries of the first read are let go, so repeated reads do not pile
  // up movies.
  EXPECT_EQ(main_->GetLibraryManager()->GetReferencedCount(), 2u);
}

TEST_F(LumvikReaderTest, APageItemShowsItsPreviewInANewComponentOfTheParent) {
  WriteFile("Windows/previews.kv", kPreviews);
  WriteDescription(Page(u"main.page", u"Home", u"previews.kv"));
  LaunchItemList<LumvikItem> items;
  ASSERT_TRUE(LumvikReader()(items));
  // The root takes ownership of the new component, and the returned pointer is only borrowed.
  auto* parent = static_cast<molvo::Component*>(main_->GetRoot()->AdoptChild(std::make_unique<molvo::Component>()));
  ASSERT_TRUE(items[0]->Attach(parent));
  ASSERT_EQ(parent->GetChildren().size(), 1u);
  const auto* preview = static_cast<molvo::Component*>(parent->GetChildren()[0]);
  EXPECT_TRUE(preview->IsSmartComponent());
  EXPECT_TRUE(preview->IsLayoutEnabled());
  EXPECT_NE(preview->GetComponentClip(), nullptr);

  // The component name is looked up when attaching, not when reading, so changing it on a finished
  // item is enough to make Attach fail.
  items[0]->ComponentName = u"Missing";
  EXPECT_FALSE(items[0]->Attach(parent));
  EXPECT_FALSE(items[0]->Attach(nullptr));
}

TEST_F(LumvikReaderTest, DescriptionsThatCannotBeShownGiveAnEmptyList) {
  WriteFile("Windows/previews.kv", kPreviews);
  // A valid movie that does exist, one level above the Windows folder. The two cases that name it
  // therefore fail because of where it lies, not because it is missing.
  WriteFile("outside.kv", kPreviews);
  const struct {
    const char* what;
    std::u16string pages;
  } cases[] = {
      {"second page without icon_selected",
       Page(u"a.page", u"A", u"previews.kv") + Page(u"b.page", u"B", u"previews.kv", u"Icon_Selected")},
      {"preview movie missing", Page(u"a.page", u"A", u"missing.kv")},
      {"preview movie outside the folder", Page(u"a.page", u"A", u"..\\outside.kv")},
      {"preview movie by absolute path", Page(u"a.page", u"A", u"\\outside.kv")},
  };
  for (const auto& c : cases) {
    WriteDescription(c.pages);
    molvo::testing::ClearAssertionLog();
    // Starts with one item, so an empty list afterwards shows that a failed read clears what it
    // was given.
    auto items = DefaultItems<LumvikItem>(1);
    EXPECT_FALSE(LumvikReader()(items)) << c.what;
    EXPECT_TRUE(items.empty()) << c.what;
    // Reading stops with a single assertion per description; the log is cleared for each case to
    // make that countable.
    ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u) << c.what;
    EXPECT_NE(molvo::testing::AssertionLog()[0].find("false"), std::string::npos);
  }
  std::filesystem::remove(root_ / "Windows/Lumvik.xml");
  LaunchItemList<LumvikItem> items;
  // Without a description file the read fails as well.
  EXPECT_FALSE(LumvikReader()(items));
}

}  // namespace
