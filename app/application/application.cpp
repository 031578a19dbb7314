/*
 * Builds, wires and tears down the one Application and carries out what window code, scripts and
 * the command line ask of it. Registration as IApplicationServices is the constructor's last step
 * and its withdrawal the destructor's first. The soft-key methods share state with
 * OnWindowVisibilityChanged: hiding the window saves both keys under the page title, and an empty
 * m_SavedTitle means there is nothing to bring back. Trace sinks are attached as raw pointers, so
 * each leaves the log manager before it is replaced. Radio text arrives on another thread and
 * crosses over through the Dispatcher.
 */
#include "app/application/application.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/application/test_control.h"
#include "app/config/deserializer.h"
#include "app/dialogs/dialog_manager.h"
#include "app/navigation/navigation.h"
#include "molvo/engine.h"
#include "molvo/texture.h"
#include "molvo_base/debug.h"
#include "platform/clock/clock.h"
#include "platform/display/display_escape.h"
#include "platform/display/display_settings.h"
#include "platform/shell/shell_visibility.h"
#include "platform/windows/window.h"
#include "services/machine_status/status/sound_profile_monitor.h"
#include "services/shell/shell.h"

namespace Lumvik {

namespace {

// The singleton; a plain pointer, so nothing runs at exit but the owner.
Application* instance = nullptr;

// Destroys the singleton at process exit. It is made right after the first
// application, so it goes before everything the construction made.
struct InstanceOwner {
  // The pointer is nulled before the delete, so Existing() already returns null while the
  // destructor runs.
  ~InstanceOwner() { delete std::exchange(instance, nullptr); }
};

constexpr std::int32_t kMaximumModulePath = 256;

// The program file's folder with its trailing "\".
BString ProgramFolder() {
  const BString program = calvane::URL::GetCurrentModuleUrl().ToString();
  // The cut comes before the search, so a longer path yields the last "\" within its first 256
  // units. "\Windows\app.exe" has it at index 8, and the 9 units copied are "\Windows\".
  const std::u16string_view path = program.view().substr(0, kMaximumModulePath);
  const std::size_t separator = path.rfind(u'\\');
  if (separator == std::u16string_view::npos) return BString();
  return BString(path.data(), static_cast<std::int32_t>(separator + 1));
}

// The length test must come first: front() on an empty view is undefined.
bool StartsWithBackslash(const BString& text) { return text.length() > 0 && text.view().front() == u'\\'; }

void IgnoreRadioResult(std::uint32_t, ril::HRESULT, const void*, std::uint32_t, std::uint32_t) {}

}  // namespace

Application& Application::Instance() {
  if (!instance) {
    // The pointer is assigned only after the constructor returns. Code run by the constructor must
    // therefore not call Instance(), which would start a second construction. If the constructor
    // throws, the pointer stays null and the owner is not made yet.
    instance = new Application();
    static InstanceOwner owner;
  }
  return *instance;
}

Application* Application::Existing() { return instance; }

Application::Application()
    : m_Store(new Services::Store()),
      m_ApplicationLog(m_LogManager.GetScopedLog(u"application")),
      m_Softkeys(m_MenuBar, m_ApplicationLog),
      m_Navigator(m_LogManager.GetScopedLog(u"navigator")),
      m_FlickDetector(m_LogManager.GetScopedLog(u"Vintrel")),
      m_InputHandlers(*this, m_ApplicationLog) {
  if (!molvoInitialize()) throw std::runtime_error("Application::Application molvoInitialize failed");
  m_RootPath = ProgramFolder();
  Dispatcher::Register(&m_Dispatcher);
  // The destructor does not run for a constructor that throws, so this handler undoes the engine
  // start and the Dispatcher registration by hand.
  try {
    m_Services = std::make_shared<Services::SoundProfileMonitor>();
  } catch (...) {
    // No application exists afterwards: nothing may keep its Dispatcher.
    if (Dispatcher::Find() == &m_Dispatcher) Dispatcher::Unregister();
    molvoDeinitialize();
    throw;
  }
  m_Softkeys.SetSoftkey(SoftkeyState::kLeft, Softkey());
  m_Softkeys.SetSoftkey(SoftkeyState::kRight, Softkey());
  ConnectInputHandlers();
  // Starting size, kept until UpdateViewport succeeds in reading the real window.
  m_RenderContext.viewport = molvo::RenderContext::Rectangle{0, 0, 480, 640};
  RegisterApplicationServices(this);
}

Application::~Application() {
  // Clears the slot only while it still points here, so another registered object is left in
  // place.
  if (ApplicationServices() == this) RegisterApplicationServices(nullptr);
  Services::Shell::SetHost(nullptr, 0);  // its logger goes with the log manager
  SetDisplayEscape(false);
  molvoDeinitialize();
  if (Dispatcher::Find() == &m_Dispatcher) Dispatcher::Unregister();
  // Tracing ends before the two resets below, because the log manager holds the sinks' raw
  // pointers and the engine's trace event is connected to this object.
  SetTracing(false);
  m_FileSink.reset();
  m_SocketSink.reset();
  if (m_Radio) ril::RIL_Deinitialize(std::exchange(m_Radio, 0));
  m_PreloadImages.clear();
  molvo::ResourceCache::Instance().Destroy();
}

// Afterwards the navigation and dialog manager getters return null, the command-line navigation
// calls do nothing and LocalizeText returns its input.
void Application::CloseMovies() {
  // Requests first: their components leave the docks of the movie.
  m_DialogManager.reset();
  m_Navigation.reset();
  m_Movie = {};
}

void Application::ConnectInputHandlers() {
  m_InputHandlers.ConnectTo(m_Navigator);
  m_InputHandlers.ConnectTo(m_FlickDetector);
}

// --- page description ---

void Application::AttachConfiguredObject(std::int32_t kind, const BString&, std::unique_ptr<IConfiguredObject> object) {
  // The object is owned by the parameter, so one whose kind matches no branch is destroyed on
  // return. A replacement arrives without this application's logger, hence SetLog after each
  // assignment.
  if (kind == kNavigationKind) {
    m_Navigation = KindCast<Navigation>(kind, std::move(object));
    m_Navigation->SetLog(GetScopedLog(u"navigation"));
  } else if (kind == kDialogManagerKind) {
    m_DialogManager = KindCast<DialogManager>(kind, std::move(object));
    m_DialogManager->SetLog(GetScopedLog(u"lumvikmain"));
  } else if (kind == kPreloadImageKind) {
    m_PreloadImages.push_back(KindCast<PreloadImage>(kind, std::move(object)));
  }
}

void Application::Deserialize(IDeserializer& reader) {
  reader.ReadMolvoPath(m_StartLocation);
  reader.LoadObjects(*this);
}

calvane::SwigScriptObject Application::GetScriptObject() {
  return calvane::ScriptUntilExit(calvane::ScriptType<Application>::record, this);  // lives until exit
}

// --- window ---

void Application::SetHWND(win::HWND window) {
  m_Window = window;
  m_Navigator.SetHWND(window);
  Services::Shell::SetHost(GetScopedLog(u"Shell"), window);
}

void Application::UpdateViewport() {
  win::RECT rectangle;
  // On failure the previous viewport stays. The rectangle holds edges, so the size is their
  // difference: top 26 and bottom 640 give a height of 614.
  if (!win::GetWindowRect(m_Window, &rectangle)) return;
  m_RenderContext.viewport =
      molvo::RenderContext::Rectangle{0, 0, rectangle.right - rectangle.left, rectangle.bottom - rectangle.top};
}

// --- visibility and input ---

void Application::OnWindowVisibilityChanged(bool visible) {
  // Either the field or the shell's flag is enough to count as visible before. A call that brings
  // no change fires no event and asks for no compaction.
  const bool wasVisible = m_Visible || shell::GetVisibilityFlag() != 0;
  if (visible == wasVisible) return;
  if (m_Navigation && m_Navigation->GetTopLevelPageGroup() && !m_Softkeys.IsLocked()) {
    if (visible) {
      // The keys return only to the page they were saved from, recognised by its title. The first
      // SetSoftkey below clears m_SavedTitle, so the title has to be tested once, before both
      // calls; a restore thus also uses up the saved state.
      if (m_SavedTitle.length() > 0 && m_SavedTitle == m_Navigation->GetTitle()) {
        SetSoftkey(SoftkeyState::kLeft, m_SavedLeftSoftkey);
        SetSoftkey(SoftkeyState::kRight, m_SavedRightSoftkey);
      }
    } else {
      m_SavedTitle = m_Navigation->GetTitle();
      m_SavedLeftSoftkey = m_Softkeys.GetSoftkey(SoftkeyState::kLeft);
      m_SavedRightSoftkey = m_Softkeys.GetSoftkey(SoftkeyState::kRight);
    }
  }
  // Set before the event fires, so handlers that ask IsVisible() get the new state.
  m_Visible = visible;
  LogLine(m_ApplicationLog, 0, u"[Lumvik][Application][", sysclock::GetTickCount(),
          u"] Window visibility status changed: ", visible);
  OnVisibilityChanged.Invoke();
  m_CompactionRequested = true;
}

void Application::SetTopMost(bool topMost) {
  m_TopMost = topMost;
  // The zeros for position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE.
  win::SetWindowPos(m_Window, topMost ? win::HWND_TOPMOST : win::HWND_NOTOPMOST, 0, 0, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
}

void Application::AllowInputProcessing(bool enable) {
  if (m_Navigation) LogLine(m_Navigation->GetLog(), 0, enable ? u"Enabling input" : u"Disabling input");
  m_InputEnabled = enable;
}

// --- orientation ---

bool Application::IsLandscapeEnabled() {
  return m_Store->GetStringValue(Services::Lifetime_Permanent, u"EnableLandscape") == u"true";
}

std::int32_t Application::GetOrientation() {
  if (!IsLandscapeEnabled()) return 0;
  display::DEVMODE mode;
  mode.dmFields = display::DM_DISPLAYORIENTATION;
  // CDS_TEST leaves the display as it is; the call serves to fill in the current rotation, which
  // is read from the mode below.
  if (display::ChangeDisplaySettingsEx(nullptr, &mode, 0, display::CDS_TEST, nullptr) !=
      display::DISP_CHANGE_SUCCESSFUL) {
    return 0;
  }
  // Both quarter turns count as landscape, while 0 and 180 degrees give 0.
  return mode.dmDisplayOrientation == display::DMDO_90 || mode.dmDisplayOrientation == display::DMDO_270 ? 1 : 0;
}

void Application::SetOrientation(std::int32_t orientation) {
  if (!IsLandscapeEnabled()) return;
  display::DEVMODE mode;
  mode.dmFields = display::DM_DISPLAYORIENTATION;
  // Landscape is requested as the 270-degree turn; every value other than 1 selects the unrotated
  // display.
  mode.dmDisplayOrientation = orientation == 1 ? display::DMDO_270 : display::DMDO_0;
  display::ChangeDisplaySettingsEx(nullptr, &mode, 0, display::CDS_RESET, nullptr);
}

// --- soft keys ---

void Application::SetSoftkey(std::int32_t which, const Softkey& softkey) {
  if (which != SoftkeyState::kLeft && which != SoftkeyState::kRight) return;
  // Under a lock the saved title is kept, because the key set here is not the one on display.
  const bool shown = !m_Softkeys.IsLocked();
  m_Softkeys.SetSoftkey(which, softkey);
  // A later return of the window must not bring back older soft keys.
  if (shown) m_SavedTitle = BString();
}

bool Application::HasSavedSoftkeys() const {
  return !m_Softkeys.GetStack(SoftkeyState::kLeft).empty() || !m_Softkeys.GetStack(SoftkeyState::kRight).empty();
}

void Application::RestoreSoftkeySate() {
  // Must be computed before Restore, which pops the stacks. With one saved key per side, a later
  // test would find both stacks empty and leave the old title in force.
  const bool shows = HasSavedSoftkeys() && !m_Softkeys.IsLocked();
  m_Softkeys.Restore();
  if (shows) m_SavedTitle = BString();
}

void Application::LockSoftkeyState(const Softkey& left, const Softkey& right) {
  m_Softkeys.Lock(left, right);  // shows both keys
  m_SavedTitle = BString();
}

void Application::UnlockSoftkeyState() {
  // Read before Unlock, so the answer describes the stacks as they stood under the lock.
  const bool shows = HasSavedSoftkeys();
  m_Softkeys.Unlock();
  if (shows) m_SavedTitle = BString();
}

void Application::OnSoftkeyPressed(std::int32_t which) {
  if (!m_InputEnabled) return;
  if (m_Window) {
    win::DWORD foregroundProcess = 0, ownProcess = 0;
    win::GetWindowThreadProcessId(win::GetForegroundWindow(), &foregroundProcess);
    win::GetWindowThreadProcessId(m_Window, &ownProcess);
    // Processes are compared, not windows, so another window of this process in front counts as
    // its own. The main window is raised only when the foreground process, the field and the
    // shell's flag all say it is out of view.
    if (foregroundProcess != ownProcess && !m_Visible && shell::GetVisibilityFlag() == 0) {
      win::ShowWindow(m_Window, win::SW_SHOWNORMAL);
      win::SetForegroundWindow(m_Window);
    }
  }
  // Runs whether or not the window had to be raised.
  m_Softkeys.Press(which);
}

// --- tracing ---

void Application::AddTraceSink(Log::ILogSink* sink) {
  // Null is accepted because the file and socket sinks do not exist until they are configured.
  if (sink) m_LogManager.AddSink(sink, 0, BString());
}

void Application::RemoveTraceSink(Log::ILogSink* sink) {
  if (sink) m_LogManager.RemoveSink(sink);
}

void Application::SetTracing(bool on) {
  // Without this test a repeated "on" would add the sinks and connect the engine trace a second
  // time.
  if (on == m_Tracing) return;
  if (on) {
    AddTraceSink(&m_DebugSink);
    AddTraceSink(m_FileSink.get());
    AddTraceSink(m_SocketSink.get());
    molvo::Debug::OnTrace.ConnectMember(this, &Application::OnEngineTrace);
  } else {
    RemoveTraceSink(&m_DebugSink);
    RemoveTraceSink(m_FileSink.get());
    RemoveTraceSink(m_SocketSink.get());
    molvo::Debug::OnTrace.DisconnectMember(this, &Application::OnEngineTrace);
  }
  m_Tracing = on;
}

void Application::SetTraceFile(const BString& path) {
  BString devicePath = path;
  // With the root "\App", "trace.txt" becomes "\App\trace.txt", while "\Temp\trace.txt" is used as
  // given. The separator is tested for because SetRootPath stores its argument unchanged.
  if (!StartsWithBackslash(path)) {
    devicePath = m_RootPath;
    if (!m_RootPath.view().ends_with(u'\\')) devicePath += u"\\";
    devicePath += path;
  }
  // The old sink leaves the manager before it is deleted.
  if (m_Tracing) RemoveTraceSink(m_FileSink.get());
  m_FileSink = std::make_unique<Log::FileLogSink>(devicePath);
  // While tracing is off the sink only waits in its field; SetTracing(true) attaches it later.
  if (m_Tracing) AddTraceSink(m_FileSink.get());
}

void Application::SetTraceSocket(const BString& address) {
  if (m_Tracing) RemoveTraceSink(m_SocketSink.get());
  m_SocketSink = std::make_unique<Log::RemoteTraceSink>(address);
  if (m_Tracing) AddTraceSink(m_SocketSink.get());
}

void Application::OnEngineTrace(BString text) { LogLine(GetScopedLog(u"molvo"), 0, text); }

BString Application::LocalizeText(const BString& text) {
  // The lookup receives the whole text, brackets included. Without a movie there is no locale, so
  // the text comes back unchanged.
  if (!m_Movie || !text.view().starts_with(u"[[")) return text;
  return m_Movie->GetLocale().GetString(text);
}

// --- radio broadcasts ---

void Application::EnableBroadcastMessages() {
  // A non-zero handle means the interface is already open. A failed attempt leaves it 0, so a
  // later call tries again.
  if (m_Radio || m_Store->GetIntValue(Services::Lifetime_Permanent, u"EnableBroadcastMsg") != 1) return;
  ril::HRIL radio = 0;
  if (ril::RIL_Initialize(1, IgnoreRadioResult, OnRadioNotification, kBroadcastNotificationClass, 0, &radio) < 0) {
    LogLine(m_ApplicationLog, 3, u"Unable to open the radio interface for broadcast messages");
    return;
  }
  m_Radio = radio;
}

void Application::OnRadioNotification(std::uint32_t code, const void* data, std::uint32_t size, std::uint32_t) {
  // Null data is accepted with size 0 and gives an empty message.
  if (code != kBroadcastNotificationCode || (!data && size > 0)) return;
  // The size is in bytes: 7 bytes give 3 units, dropping the odd byte, and 600 bytes give 300
  // units, cut to 256.
  const std::size_t length = std::min<std::size_t>(size / 2, kMaximumBroadcastLength);
  std::u16string text(length, u'\0');
  if (length > 0) std::memcpy(text.data(), data, length * sizeof(char16_t));
  Dispatcher* main = Dispatcher::Find();
  if (!main) return;
  // The task owns a copy of the text, since it runs after this callback may have returned. It
  // looks the application up again on the main thread, so a message that outlives the application
  // is dropped.
  main->Post([text = std::move(text)] {
    if (Application* application = Existing()) {
      application->SetBroadcastMessage(BString(text.data(), static_cast<std::int32_t>(text.size())));
    }
  });
}

void Application::SetBroadcastMessage(const BString& text) {
  // Stored before the event, so handlers read the new text.
  m_BroadcastMessage = text;
  OnBroadcastMessageChanged.Invoke();
}

// --- display driver ---

void Application::SetDisplayEscape(bool on) {
  // The driver is called only on a change, so the destructor's call sends nothing when the escape
  // is already off.
  if (on == m_DisplayEscapeOn) return;
  m_DisplayEscapeOn = on;
  const display::HDC screen = display::GetDC(0);
  display::ExtEscape(screen, on ? kDisplayEscapeOn : kDisplayEscapeOff, 0, nullptr, 0, nullptr);
  display::ReleaseDC(0, screen);
}

void Application::OnNavigate(std::int32_t) {
  m_Navigator.SetMode(Services::Navigator::VerticalSwipe);
  m_FlickDetector.SetVerticalEnabled(true);
  m_FlickDetector.SetHorizontalEnabled(true);
}

// --- command-line targets ---

void Application::Navigate(const calvane::URL& location) {
  // Without a navigation, as before the page description is loaded, the request is dropped, not
  // queued. The three methods below behave alike.
  if (m_Navigation) m_Navigation->Navigate(location);
}

void Application::NavigateBack() {
  if (m_Navigation) m_Navigation->NavigateBack();
}

void Application::NavigateHome() {
  if (m_Navigation) m_Navigation->NavigateHome();
}

void Application::PushOntoHistory(const calvane::URL& location) {
  if (m_Navigation) m_Navigation->PushOntoHistory(location);
}

namespace testing {

// The next Instance() call builds a new application, which the existing static owner then destroys
// at exit.
void DestroyApplication() { delete std::exchange(instance, nullptr); }

}  // namespace testing

}  // namespace Lumvik
