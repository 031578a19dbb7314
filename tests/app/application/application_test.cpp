// The application singleton: its construction and teardown order, closing its
// movies, visibility and soft keys, tracing, orientation, the display escape,
// radio broadcasts and localized text.
#include "app/application/application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application/test_control.h"
#include "app/dialogs/dialog_manager.h"
#include "app/navigation/navigation.h"
#include "app/pages/page_group.h"
#include "molvo/engine.h"
#include "molvo/test_control.h"
#include "molvo_base/debug.h"
#include "platform/debug/debug_output.h"
#include "platform/display/test_control.h"
#include "platform/registry/registry.h"
#include "platform/ril/test_control.h"
#include "platform/shell/menu_bar.h"
#include "platform/shell/test_control.h"
#include "platform/windows/test_control.h"
#include "platform/windows/window.h"
#include "tests/support/registry_fixture.h"

namespace Lumvik {
namespace {

// What the engine and the UI thread looked like when the movie was released.
struct ReleaseRecord {
  // The two flags start as true, the opposite of what the teardown test expects, so a movie that
  // was never destroyed cannot pass there. A test that expects true has to check released as well.
  bool released = false;
  bool engineInitialized = true;
  bool dispatcherRegistered = true;
};

// Takes its snapshot in the destructor, the only moment that shows what was still running when the
// last reference went. It keeps a reference to the record, so the record must outlive the movie.
class ProbeMovie : public molvo::Movie {
 public:
  explicit ProbeMovie(ReleaseRecord& record) : record_(record) {}
  ~ProbeMovie() override {
    record_.released = true;
    record_.engineInitialized = molvo::IsInitialized();
    record_.dispatcherRegistered = Dispatcher::Find() != nullptr;
  }

 private:
  ReleaseRecord& record_;
};

// A listener for the application's events: ConnectMember takes the object and its Count method,
// and the tests compare the number of calls.
struct Counter {
  int count = 0;
  void Count() { ++count; }
};

// Counts without overlap, since each search resumes behind the last match: "aa" is found twice in
// "aaaa", at 0 and 2. The part must not be empty, or the search would never move forward.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class ApplicationTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    molvo::testing::Reset();
  }
  void TearDown() override {
    // The application goes first, while the registry and the engine's test state it may use are
    // still in place. A test may already have destroyed it, so this call also has to work when
    // there is none.
    testing::DestroyApplication();
    // Undoes the flag that the visibility test sets to 1, which would otherwise keep later tests
    // from showing the window.
    shell::testing::SetVisibilityFlag(0);
    molvo::testing::Reset();
    RegistryFixture::TearDown();
  }

  // A navigation with a top-level page group and the given title, owned by the application.
  static Navigation& AttachNavigation(Application& application, const BString& title) {
    auto navigation = std::make_unique<Navigation>();
    navigation->AttachConfiguredObject(static_cast<std::int32_t>(ConfiguredObjectKind::PageGroup), u"",
                                       std::make_unique<PageGroup>());
    // The title is set before ownership moves. After the move the local pointer is empty, so the
    // reference to return is fetched from the application.
    navigation->SetTitle(title);
    application.AttachConfiguredObject(Application::kNavigationKind, u"", std::move(navigation));
    return *application.GetNavigation();
  }
};

TEST_F(ApplicationTest, BuildsOnceAndTearsDownTheEngineBeforeTheMovie) {
  // Both controls are created before the application so that they see its first radio and display
  // calls.
  ril::testing::TestControl radio;
  display::testing::TestControl screen;
  Application& application = Application::Instance();
  EXPECT_EQ(&Application::Instance(), &application);
  EXPECT_TRUE(molvo::IsInitialized());
  EXPECT_EQ(Dispatcher::Find(), &application.GetDispatcher());
  EXPECT_EQ(ApplicationServices(), &application);
  EXPECT_EQ(application.GetRootPath(), u"\\Windows\\");
  const molvo::RenderContext::Rectangle viewport = application.GetRenderContext().viewport;
  EXPECT_EQ(viewport.width, 480);
  EXPECT_EQ(viewport.height, 640);
  EXPECT_TRUE(application.IsInputEnabled());
  EXPECT_EQ(application.GetGlobalName(), u"_application");

  ReleaseRecord record;
  application.SetMovie(molvo::Ref<molvo::Movie>(new ProbeMovie(record)));
  // The setting has to be 1 before the next line, or no radio connection is opened and the
  // OpenCount check at the end would prove nothing.
  application.GetStore()->SetIntValue(Services::Lifetime_Permanent, u"EnableBroadcastMsg", 1);
  application.EnableBroadcastMessages();
  application.SetDisplayEscape(true);
  bool pendingCallRan = false;
  // Posted but never dispatched: the teardown has to drop waiting calls, not run them.
  application.GetDispatcher().Post([&] { pendingCallRan = true; });

  testing::DestroyApplication();
  EXPECT_EQ(Application::Existing(), nullptr);
  EXPECT_TRUE(record.released);
  // False here means the engine was already shut down when the movie's destructor ran; the next
  // line shows the same for the Dispatcher.
  EXPECT_FALSE(record.engineInitialized);
  EXPECT_FALSE(record.dispatcherRegistered);
  EXPECT_FALSE(pendingCallRan);
  EXPECT_EQ(ApplicationServices(), nullptr);
  EXPECT_EQ(radio.OpenCount(), 0);
  // The test never switches the escape off, so the second entry comes from the teardown.
  EXPECT_EQ(screen.Escapes(), (std::vector<int>{Application::kDisplayEscapeOn, Application::kDisplayEscapeOff}));
  EXPECT_EQ(screen.OpenContexts(), 0);
}

// The shell closes its movies before it ends: they go while the engine and
// the Dispatcher still serve what their scripts kept, the navigation first.
TEST_F(ApplicationTest, ClosingTheMoviesKeepsTheEngineAndTheDispatcher) {
  Application& application = Application::Instance();
  AttachNavigation(application, u"Home");
  ReleaseRecord record;
  application.SetMovie(molvo::Ref<molvo::Movie>(new ProbeMovie(record)));
  // The navigation now holds the movie as well, so the record is marked released only if the
  // application and the navigation both let go.
  application.GetNavigation()->SetMovie(application.GetMovie());

  application.CloseMovies();
  EXPECT_TRUE(record.released);
  // These flags begin as true, so they count only together with the released check before them.
  EXPECT_TRUE(record.engineInitialized);
  EXPECT_TRUE(record.dispatcherRegistered);
  EXPECT_EQ(application.GetMovie(), nullptr);
  EXPECT_EQ(application.GetNavigation(), nullptr);
  EXPECT_EQ(application.GetDialogManager(), nullptr);
}

TEST_F(ApplicationTest, AFailingEngineLeavesNoApplication) {
  molvo::testing::SetInitializeFails(true);
  try {
    Application::Instance();
    // Without this, a construction that wrongly succeeds would pass in silence. FAIL also leaves
    // the test at once.
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Application::Application molvoInitialize failed");
  }
  // A constructor that throws must take back what it had registered: no instance, no Dispatcher
  // and no services may remain.
  EXPECT_EQ(Application::Existing(), nullptr);
  EXPECT_EQ(Dispatcher::Find(), nullptr);
  EXPECT_EQ(ApplicationServices(), nullptr);

  molvo::testing::SetInitializeFails(false);
  // The failure must not stick: with the engine working again, the next call builds the
  // application.
  EXPECT_NO_THROW(Application::Instance());
}

TEST_F(ApplicationTest, VisibilityFiresOnlyOnChanges) {
  Application& application = Application::Instance();
  Counter fired;
  application.OnVisibilityChanged.ConnectMember(&fired, &Counter::Count);

  application.OnWindowVisibilityChanged(true);
  application.OnWindowVisibilityChanged(true);
  // The window starts hidden, so the first call is a change and fires; the second repeats the same
  // state and does not.
  EXPECT_EQ(fired.count, 1);
  EXPECT_TRUE(application.IsVisible());
  EXPECT_TRUE(application.IsCompactionRequested());

  // Showing the window has already requested a compaction. Clearing that request lets the later
  // check prove that hiding makes a new one.
  application.ClearCompactionRequest();
  application.OnWindowVisibilityChanged(false);
  application.OnWindowVisibilityChanged(false);
  EXPECT_EQ(fired.count, 2);
  EXPECT_TRUE(application.IsCompactionRequested());

  // While the shell library counts the window as shown, an activation changes nothing.
  shell::testing::SetVisibilityFlag(1);
  application.OnWindowVisibilityChanged(true);
  // The count stays at 2 and the window still counts as hidden, although the call said it was
  // shown.
  EXPECT_EQ(fired.count, 2);
  EXPECT_FALSE(application.IsVisible());
}

TEST_F(ApplicationTest, SoftkeysComeBackOnlyUnderTheSameTitle) {
  for (const bool titleChanges : {false, true}) {
    SCOPED_TRACE(titleChanges ? "title changed" : "same title");
    Application& application = Application::Instance();
    Navigation& navigation = AttachNavigation(application, u"Home");
    win::testing::StandInWindow menuBar(u"menu_worker");
    application.SetMenuBar(menuBar.Handle());
    application.OnWindowVisibilityChanged(true);
    application.SetSoftkey(0, Softkey(u"Menu", LuaObject()));
    application.SetSoftkey(1, Softkey(u"Back", LuaObject()));
    application.OnWindowVisibilityChanged(false);
    if (titleChanges) navigation.SetTitle(u"Settings");
    // Drops the messages from setting the keys and from hiding, so what is read below was sent by
    // the return alone.
    menuBar.Clear();

    application.OnWindowVisibilityChanged(true);
    std::vector<win::WPARAM> shown;
    // For TB_SETBUTTONINFO the wParam is the button's command id. Soft key 0 has 40000 and soft
    // key 1 has 40001, so the list shows which keys were sent and in what order.
    for (const win::MSG& message : menuBar.Received(shell::TB_SETBUTTONINFO)) shown.push_back(message.wParam);
    const std::vector<win::WPARAM> expected =
        titleChanges ? std::vector<win::WPARAM>{} : std::vector<win::WPARAM>{40000, 40001};
    EXPECT_EQ(shown, expected);
    // The stored keys keep their texts in both passes; only sending them to the menu bar again
    // depends on the title.
    EXPECT_EQ(application.GetSoftkey(0).GetText(), u"Menu");
    EXPECT_EQ(application.GetSoftkey(1).GetText(), u"Back");
    testing::DestroyApplication();
  }
}

TEST_F(ApplicationTest, ASoftkeySetWhileHiddenIsNotReplacedOnReturn) {
  Application& application = Application::Instance();
  AttachNavigation(application, u"Home");
  application.OnWindowVisibilityChanged(true);
  application.SetSoftkey(0, Softkey(u"Menu", LuaObject()));
  application.OnWindowVisibilityChanged(false);
  // The title stays "Home", so the keys would be restored on return. A key set in the meantime
  // must win over the one remembered at hiding, "Menu".
  application.SetSoftkey(0, Softkey(u"Call", LuaObject()));
  application.OnWindowVisibilityChanged(true);
  EXPECT_EQ(application.GetSoftkey(0).GetText(), u"Call");
}

TEST_F(ApplicationTest, TracingAddsItsSinksOnceAndRoutesTheEngineTrace) {
  debugout::DebugOutputCapture output;
  Application& application = Application::Instance();
  const LogPtr log = application.GetScopedLog(u"application");
  application.SetTracing(true);
  // The second call is deliberate: if it added the sinks again, each line would appear twice and
  // the counts below would be 2.
  application.SetTracing(true);
  LogLine(log, 0, u"first");
  molvo::Debug::Trace("engine says hi");
  EXPECT_EQ(Occurrences(output.Text(), "application - first"), 1u) << output.Text();
  EXPECT_EQ(Occurrences(output.Text(), "molvo - engine says hi"), 1u) << output.Text();

  application.SetTracing(false);
  // Empties the capture so that the final comparison covers only what is written after tracing was
  // switched off.
  output.Clear();
  LogLine(log, 0, u"second");
  molvo::Debug::Trace("engine again");
  EXPECT_EQ(output.Text(), "");
}

TEST_F(ApplicationTest, TraceFilesLieInTheRootPathUnlessAbsolute) {
  std::filesystem::create_directories(root_ / "Windows");
  Application& application = Application::Instance();
  application.SetTracing(true);
  const LogPtr log = application.GetScopedLog(u"application");
  struct Case {
    const char16_t* path;
    std::filesystem::path file;
  };
  // A relative name lands in the root path, giving Windows/trace.txt; a leading backslash makes
  // the path absolute, giving top.txt directly under root_.
  for (const Case& c : {Case{u"trace.txt", root_ / "Windows" / "trace.txt"}, Case{u"\\top.txt", root_ / "top.txt"}}) {
    application.SetTraceFile(c.path);  // replaces the earlier file while tracing
    LogLine(log, 0, u"x");
    EXPECT_TRUE(std::filesystem::exists(c.file)) << c.file;
    // Checked while tracing is still on, so a line must reach the file without waiting for it to
    // be closed.
    EXPECT_GT(std::filesystem::file_size(c.file), 0u) << c.file;
  }
  application.SetTraceFile(u"..\\..\\outside.txt");
  LogLine(log, 0, u"x");
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "outside.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "outside.txt"));
}

TEST_F(ApplicationTest, OrientationNeedsLandscapeEnabled) {
  display::testing::TestControl screen;
  Application& application = Application::Instance();
  screen.SetOrientation(display::DMDO_90);
  // The screen is turned by 90 degrees, yet without the setting the application reports 0, and its
  // own request below changes nothing.
  EXPECT_EQ(application.GetOrientation(), 0);
  application.SetOrientation(1);
  EXPECT_TRUE(screen.Changes().empty());

  application.GetStore()->SetStringValue(Services::Lifetime_Permanent, u"EnableLandscape", u"true");
  struct Case {
    std::uint32_t screen;
    std::int32_t orientation;
  };
  // Only the quarter turns count as landscape: 90 and 270 give 1, 0 and 180 give 0.
  for (const Case& c :
       {Case{display::DMDO_0, 0}, Case{display::DMDO_90, 1}, Case{display::DMDO_180, 0}, Case{display::DMDO_270, 1}}) {
    screen.SetOrientation(c.screen);
    EXPECT_EQ(application.GetOrientation(), c.orientation) << c.screen;
  }
  application.SetOrientation(1);
  application.SetOrientation(0);
  const std::vector<display::testing::SettingsChange> changes = screen.Changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].orientation, display::DMDO_270);
  EXPECT_EQ(changes[0].flags, display::CDS_RESET);
  EXPECT_EQ(changes[1].orientation, display::DMDO_0);

  application.GetStore()->SetStringValue(Services::Lifetime_Permanent, u"EnableLandscape", u"True");
  EXPECT_EQ(application.GetOrientation(), 0) << "the comparison is exact";
}

TEST_F(ApplicationTest, TopMostPlacesTheWindowWithoutMovingOrActivatingIt) {
  Application& application = Application::Instance();
  win::testing::StandInWindow window(u"Lumvik");
  win::testing::StandInWindow other(u"Other");
  win::MoveWindow(window.Handle(), 0, 26, 240, 268, false);
  application.SetHWND(window.Handle());
  // Another window is brought to the front first, so the last check can tell whether SetTopMost
  // activated the application's window.
  win::SetForegroundWindow(other.Handle());
  // Reads the style from the window itself, so the loop checks the real state and not only what
  // the application remembers.
  auto topMost = [&] { return (win::GetWindowLong(window.Handle(), win::GWL_EXSTYLE) & win::WS_EX_TOPMOST) != 0; };

  for (bool wanted : {true, false, true}) {
    application.SetTopMost(wanted);
    EXPECT_EQ(application.GetTopMost(), wanted);
    EXPECT_EQ(topMost(), wanted);
  }
  win::RECT rect;
  win::GetWindowRect(window.Handle(), &rect);
  // MoveWindow takes a width and a height but GetWindowRect gives edges: the right edge is 0 + 240
  // = 240 and the bottom is 26 + 268 = 294.
  EXPECT_EQ(std::vector<win::LONG>({rect.left, rect.top, rect.right, rect.bottom}),
            std::vector<win::LONG>({0, 26, 240, 294}));
  EXPECT_EQ(win::GetForegroundWindow(), other.Handle());
}

TEST_F(ApplicationTest, TheDisplayEscapeIsSentOnlyOnChanges) {
  display::testing::TestControl screen;
  Application& application = Application::Instance();
  // Off is the starting state, so this sends nothing. Of the four calls only the second and the
  // fourth change anything.
  application.SetDisplayEscape(false);
  application.SetDisplayEscape(true);
  application.SetDisplayEscape(true);
  application.SetDisplayEscape(false);
  EXPECT_EQ(screen.Escapes(), (std::vector<int>{Application::kDisplayEscapeOn, Application::kDisplayEscapeOff}));
}

TEST_F(ApplicationTest, RadioBroadcastsReachTheUIThroughTheDispatcher) {
  ril::testing::TestControl radio;
  Application& application = Application::Instance();
  application.EnableBroadcastMessages();
  EXPECT_TRUE(radio.Openings().empty()) << "off unless the setting is 1";
  application.GetStore()->SetIntValue(Services::Lifetime_Permanent, u"EnableBroadcastMsg", 1);
  application.EnableBroadcastMessages();
  // A repeated call must not open a second connection; the size check below expects one.
  application.EnableBroadcastMessages();
  ASSERT_EQ(radio.Openings().size(), 1u);
  EXPECT_EQ(radio.Openings()[0].notificationClasses, Application::kBroadcastNotificationClass);

  Counter changed;
  application.OnBroadcastMessageChanged.ConnectMember(&changed, &Counter::Count);
  const std::u16string news = u"Cell news";
  // Sizes are in bytes: "Cell news" has 9 characters of 2 bytes, hence 18. This first notification
  // has a different code and must be ignored, which is why the count after dispatching is 1 and
  // not 2.
  Application::OnRadioNotification(0x80000003, news.data(), 18, 0);
  Application::OnRadioNotification(Application::kBroadcastNotificationCode, news.data(), 18, 0);
  EXPECT_EQ(changed.count, 0) << "only on the UI thread";
  // The notification only queues work; the message is stored and the event raised when the UI
  // thread empties the queue.
  application.GetDispatcher().DispatchAll();
  EXPECT_EQ(changed.count, 1);
  EXPECT_EQ(application.GetBroadcastMessage(), u"Cell news");

  // 300 characters, 600 bytes, are more than the application keeps; the message must be cut to the
  // maximum length and not dropped.
  const std::u16string longText(300, u'x');
  Application::OnRadioNotification(Application::kBroadcastNotificationCode, longText.data(), 600, 0);
  application.GetDispatcher().DispatchAll();
  EXPECT_EQ(application.GetBroadcastMessage().length(), Application::kMaximumBroadcastLength);
}

TEST_F(ApplicationTest, TextWithTwoBracketsIsLocalized) {
  const std::filesystem::path movieFile = root_ / "strings.kv";
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before Load reads it.
  std::ofstream(movieFile) << R"(<movie library="T"><strings locale="en-us"><string key="title">Home</string></strings>
    <root/></movie>)";
  Application& application = Application::Instance();
  EXPECT_EQ(application.LocalizeText(u"[[title]]"), u"[[title]]") << "no movie yet";
  molvo::Ref<molvo::Movie> movie(new molvo::Movie);
  ASSERT_TRUE(movie->Load(__UTF8ToBString(movieFile.string().c_str()), u"en-us", false));
  application.SetMovie(movie);
  struct Case {
    const char16_t* text;
    const char16_t* expected;
  };
  // Only text in double brackets is looked up, so "title" stays as it is even though that key
  // exists. Empty text comes back empty.
  for (const Case& c :
       {Case{u"[[title]]", u"Home"}, Case{u"[title]", u"[title]"}, Case{u"title", u"title"}, Case{u"", u""}}) {
    EXPECT_EQ(application.LocalizeText(c.text), c.expected);
  }
}

TEST_F(ApplicationTest, ThePageDescriptionObjectsAreKeptByKind) {
  Application& application = Application::Instance();
  AttachNavigation(application, u"First");
  Navigation& second = AttachNavigation(application, u"Second");
  // There is one navigation at a time: attaching a second replaces the first, whereas preload
  // images add up, as the count of 2 below shows.
  EXPECT_EQ(application.GetNavigation(), &second);
  ASSERT_TRUE(second.GetLog());

  application.AttachConfiguredObject(Application::kPreloadImageKind, u"", std::make_unique<PreloadImage>());
  application.AttachConfiguredObject(Application::kPreloadImageKind, u"", std::make_unique<PreloadImage>());
  application.AttachConfiguredObject(static_cast<std::int32_t>(ConfiguredObjectKind::PageGroup), u"",
                                     std::make_unique<PageGroup>());
  EXPECT_EQ(application.GetPreloadImages().size(), 2u);

  // Input switching is logged to the navigation's logger.
  debugout::DebugOutputCapture output;
  application.SetTracing(true);
  application.AllowInputProcessing(false);
  EXPECT_FALSE(application.IsInputEnabled());
  EXPECT_NE(output.Text().find("navigation - Disabling input"), std::string::npos) << output.Text();

  // The dialog manager's lines go to "lumvikmain".
  application.AttachConfiguredObject(Application::kDialogManagerKind, u"", std::make_unique<DialogManager>());
  ASSERT_NE(application.GetDialogManager(), nullptr);
  // A null dialog must be survived; the call only leaves the log line checked next.
  application.GetDialogManager()->DialogOutComplete(nullptr);
  EXPECT_NE(output.Text().find("lumvikmain - Why is pDialog NULL here?"), std::string::npos) << output.Text();
}

}  // namespace
}  // namespace Lumvik
