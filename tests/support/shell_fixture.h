// A small shell for navigation and dialog tests: a scratch device root with
// test movies, the page description loaded through the real loader into a
// navigation and a dialog manager, the running movie with "GizmoDock" and
// "ModalDock", and a fake application that records what it is asked to do.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application_services/application_services.h"
#include "app/config/application_configuration.h"
#include "app/config/deserializer.h"
#include "app/dialogs/dialog_manager.h"
#include "app/dialogs/dialog_objects.h"
#include "app/navigation/navigation.h"
#include "app/navigation/navigation_objects.h"
#include "app/pages/page_objects.h"
#include "molvo/engine.h"
#include "molvo/test_control.h"
#include "platform/device/device_path.h"
#include "platform/process/test_control.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "tests/support/ui_thread.h"

namespace shelltest {

inline std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// One object plays both roles: SetUp hands it to the page and dialog registrations and also
// registers it as the application services. Calls only bump counters or set a flag, which tests
// read directly.
class FakeApplication final : public Lumvik::IApplicationServices, public Lumvik::IPageHost {
 public:
  void AllowInputProcessing(bool enable) override { inputEnabled = enable; }
  void SaveSoftkeyState() override { ++softkeySaves; }
  void RestoreSoftkeySate() override { ++softkeyRestores; }
  void ClearSoftkeyStacks() override { ++softkeyClears; }
  void RequestCompaction() override { ++compactions; }
  Lumvik::Navigation* GetNavigation() override { return navigation; }
  Lumvik::DialogManager* GetDialogManager() override { return dialogs; }
  Lumvik::Services::StorePtr GetStore() override { return store; }

  // Marks text that starts with "[[" so that a test can tell it came through here: "[[Two]]"
  // becomes "localized [[Two]]", while "One" is returned unchanged.
  BString LocalizeText(const BString& text) override {
    return text.view().starts_with(u"[[") ? BString(u"localized ") + text : text;
  }
  // Makes a new movie on each call and caches nothing. The query is left out of the path, so
  // "pages.kv?mode=page&theme=dark" loads pages.kv. A failed load gives an empty reference.
  molvo::Ref<molvo::Movie> CreateReferencedMovie(const calvane::URL& location) override {
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    if (!movie->Load(location.ToString(calvane::URL::kNoQuery), u"en-us", true)) return {};
    return movie;
  }

  bool inputEnabled = true;
  int softkeySaves = 0, softkeyRestores = 0, softkeyClears = 0, compactions = 0;
  // Both managers are borrowed from the fixture's Root, which owns them. They are null until SetUp
  // has applied the page description, so code that asks for them during loading gets null.
  Lumvik::Navigation* navigation = nullptr;
  Lumvik::DialogManager* dialogs = nullptr;
  Lumvik::Services::StorePtr store{new Lumvik::Services::Store};
};

// The root of the page description: keeps the navigation and the dialog manager.
class Root final : public Lumvik::IConfiguredObject {
 public:
  void AttachConfiguredObject(std::int32_t kind, const BString&,
                              std::unique_ptr<Lumvik::IConfiguredObject> object) override {
    if (kind == static_cast<std::int32_t>(Lumvik::Navigation::kKind)) {
      navigation = Lumvik::KindCast<Lumvik::Navigation>(kind, std::move(object));
    } else {
      // Every kind other than navigation is taken for the dialog manager, so the page description
      // may hold only these two at its top level. A second object of the same kind replaces the
      // first.
      dialogs = Lumvik::KindCast<Lumvik::DialogManager>(kind, std::move(object));
    }
  }
  void Deserialize(Lumvik::IDeserializer& reader) override { reader.LoadObjects(*this); }
  std::unique_ptr<Lumvik::Navigation> navigation;
  std::unique_ptr<Lumvik::DialogManager> dialogs;
};

// The root is empty because this movie serves only as a library: the page description refers to
// "Card" for pages and "Box" for dialogs.
inline const char kPagesMovie[] = R"(<movie library="Pages">
  <character id="1" name="Card" type="ComponentClipCharacter"><component name="face" width="10" height="10"/></character>
  <character id="2" name="Box" type="ComponentClipCharacter"><component name="frame" width="10" height="10"/></character>
  <root/>
</movie>)";

inline const char kMainMovie[] =
    R"(<movie library="Main"><root><group name="GizmoDock"/><group name="ModalDock"/></root></movie>)";
// Saved as Bare.kv, for tests that need a movie with neither of the two docks.
inline const char kMovieWithoutDocks[] = R"(<movie library="Bare"><root><group name="Other"/></root></movie>)";

// Builds one page by joining adjacent literals, so each argument must itself be a u"" literal.
// `extra` carries further attributes. The "&amp;" is XML escaping and reads as a plain "&" once
// parsed.
#define SHELLTEST_PAGE(name, order, extra) \
  u"<Page Name='" name u"' Order='" order u"' PackageName='p' " extra u">" \
  u"<ComponentReference Name='page' MolvoPath='pages.kv?mode=page&amp;theme=dark' Component='Card'/></Page>"

inline const char16_t kPageFile[] =
    u"\uFEFF<Lumvik MolvoPath='Lumvik.kv'><Navigation><PageGroup>"
    SHELLTEST_PAGE(u"start.page", u"1", u"Default='true' Title='Start'")
    u"<PageGroup Name='Home'>"
    SHELLTEST_PAGE(u"a.page", u"1", u"Default='true' Title='A'")
    SHELLTEST_PAGE(u"b.page", u"2", u"Title='B'")
    SHELLTEST_PAGE(u"c.page", u"3", u"Title='C'")
    u"<Page Name='bare.page' Order='4' PackageName='p'/>"
    u"</PageGroup></PageGroup></Navigation>"
    u"<DialogManager><DialogGroup><DialogGroup Name='System'>"
    u"<Dialog Name='confirm.dlg' PackageName='p'>"
    u"<ComponentReference Name='dialogItem' MolvoPath='pages.kv?size=small&amp;tone=soft' Component='Box'/></Dialog>"
    u"<Dialog Name='bare.dlg' PackageName='p'/>"
    u"<SimpleDialog Name='menu.dlg' PackageName='p'>"
    u"<ComponentReference Name='dialogItem' MolvoPath='pages.kv' Component='Box'/>"
    u"<DialogItem Title='Root'><DialogItem Name='one' Title='One'/><DialogItem Name='two' Title='[[Two]]'/></DialogItem>"
    u"</SimpleDialog></DialogGroup></DialogGroup></DialogManager></Lumvik>";

// Owns the whole shell: file_ keeps the managers, app_ points to them, and movie_ is the one movie
// they share. TearDown takes these apart explicitly, because the engine is shut down there, before
// the members are destroyed.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-shell-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the pattern is a writable array and not a
    // literal pointer.
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
    winreg::testing::Reopen();
    molvo::testing::Reset();
    process::testing::Reset();
    ASSERT_TRUE(molvoInitialize());
    std::filesystem::create_directories(root_ / "Windows");
    Write("Windows/pages.kv", kPagesMovie);
    Write("Windows/Lumvik.kv", kMainMovie);
    Write("Windows/Bare.kv", kMovieWithoutDocks);

    // The object types must be registered before Apply, which builds the navigation and the dialog
    // manager through this factory.
    Lumvik::RegisterPageObjects(factory_, app_);
    Lumvik::RegisterNavigationObjects(factory_);
    Lumvik::RegisterDialogObjects(factory_, app_);
    Lumvik::ApplicationConfiguration configuration;
    // A failed assertion here leaves SetUp early and skips the test body, but TearDown still runs,
    // so it has to cope with managers and a movie that were never set.
    ASSERT_TRUE(configuration.LoadUnits(kPageFile));
    configuration.Apply(file_, factory_);
    ASSERT_TRUE(file_.navigation && file_.dialogs);
    app_.navigation = file_.navigation.get();
    app_.dialogs = file_.dialogs.get();
    Lumvik::RegisterApplicationServices(&app_);

    movie_ = LoadMovie(u"\\Windows\\Lumvik.kv");
    navigation().SetMovie(movie_);
    dialogs().SetMovie(movie_);
  }
  void TearDown() override {
    // The managers go first, while the services, the store and the movie they were given still
    // exist. The movie is then released before the engine shuts down, and the directory is deleted
    // last.
    file_.navigation.reset();
    file_.dialogs.reset();
    Lumvik::RegisterApplicationServices(nullptr);
    app_.store.reset();
    movie_ = {};
    molvoDeinitialize();
    molvo::testing::Reset();
    process::testing::Reset();
    winreg::testing::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  void Write(const std::string& name, const std::string& text) { std::ofstream(root_ / name) << text; }
  // A failed load is recorded without stopping the test, and the movie is returned even then.
  static molvo::Ref<molvo::Movie> LoadMovie(const char16_t* path) {
    molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    EXPECT_TRUE(movie->Load(path, u"en-us", false));
    return movie;
  }

  Lumvik::Navigation& navigation() { return *file_.navigation; }
  Lumvik::DialogManager& dialogs() { return *file_.dialogs; }
  // `name` must be in the running movie, since the result of the search is dereferenced at once.
  molvo::Asset& Dock(const char16_t* name) { return *movie_->FindAsset(name); }
  // One engine update of the running movie.
  void Update(int times = 1) {
    for (int i = 0; i < times; ++i) movie_->Update();
  }
  // Navigates and lets the new page come all the way in.
  void NavigateAndSettle(const char16_t* location) {
    // A failed assertion returns only from this helper: the updates are skipped, but the calling
    // test goes on unless it checks for the failure.
    ASSERT_TRUE(navigation().Navigate(calvane::URL(location)));
    Update(4);
  }
  std::string Current() { return Utf8(navigation().GetCurrentLocation().ToString()); }

  std::filesystem::path root_;
  MainDispatcher ui_;
  FakeApplication app_;
  Lumvik::ConfiguredObjectFactory factory_;
  Root file_;
  molvo::Ref<molvo::Movie> movie_;
};

}  // namespace shelltest
