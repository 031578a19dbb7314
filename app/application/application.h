// Lumvik::Application: the process-wide object that owns what the shell's
// window and scripts share.
//
// It owns the engine stage, movie and render context, the Dispatcher, the log
// manager with its sinks, the settings store, the navigation and dialog
// manager of the page description, the soft keys, the navigation-sensor
// service, the flick detector and the device-status monitor, and keeps the
// flags for visibility, input, quitting and rendering. Scripts see it as the
// global "_application".
//
// `Instance` constructs it on first use (the engine is initialised then; a
// failure throws and leaves no application); the static owner destroys it at
// process exit: display escape off, engine deinitialised, Dispatcher
// unregistered, tracing off, radio closed, preload images and engine caches
// dropped, then the fields in reverse order of declaration, so the movie,
// stage and render context go after the engine.
//
// The shell closes the movies itself (CloseMovies) before its entry returns:
// what page scripts keep then goes while every service it reaches still
// exists, never during the process's static destruction.
//
// UI thread only, except the radio broadcast callback, which only hands its
// text to the Dispatcher.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/application/menu_bar_softkeys.h"
#include "app/application_services/application_services.h"
#include "app/commandline/command_line.h"
#include "app/config/configured_object.h"
#include "app/input/input_handlers.h"
#include "app/input/vintrel.h"
#include "app/navigator/navigator.h"
#include "app/pages/preload_image.h"
#include "app/pages/script_global.h"
#include "app/softkeys/softkey_state.h"
#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/debug_output_sink.h"
#include "foundation/log/file_log_sink.h"
#include "foundation/log/log_line.h"
#include "foundation/log/log_manager.h"
#include "foundation/log/remote_trace_sink.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "foundation/url/url.h"
#include "molvo/counted.h"
#include "molvo/movie.h"
#include "molvo/stage.h"
#include "platform/ril/ril.h"
#include "platform/windows/types.h"
#include "services/store/store.h"

namespace Lumvik {
class Application;
}

template <>
struct calvane::ScriptType<Lumvik::Application> : calvane::ScriptTypeSlot<Lumvik::Application> {};

namespace Lumvik {

namespace Services {
class SoundProfileMonitor;
}

class Application final : public IConfiguredObject,
                          public IScriptGlobal,
                          public IApplicationServices,
                          public ICommandLineTarget,
                          public IInputTarget {
 public:
  // Kind codes handed to AttachConfiguredObject that the application keeps.
  static constexpr std::int32_t kNavigationKind = static_cast<std::int32_t>(ConfiguredObjectKind::Navigation);
  static constexpr std::int32_t kDialogManagerKind = static_cast<std::int32_t>(ConfiguredObjectKind::DialogManager);
  static constexpr std::int32_t kPreloadImageKind = static_cast<std::int32_t>(ConfiguredObjectKind::PreloadImage);

  // Radio broadcast texts: the notification class asked for, the code of a
  // broadcast and the longest text kept (16-bit units).
  static constexpr std::uint32_t kBroadcastNotificationClass = 0x80000000;
  static constexpr std::uint32_t kBroadcastNotificationCode = 0x80000004;
  static constexpr std::int32_t kMaximumBroadcastLength = 256;

  // Display-driver escapes sent by SetDisplayEscape.
  static constexpr int kDisplayEscapeOn = 100025;
  static constexpr int kDisplayEscapeOff = 100026;

  // The singleton, constructed on the first call. Throws std::runtime_error
  // "Application::Application molvoInitialize failed" when the engine cannot
  // be initialised; a later call tries again.
  static Application& Instance();
  // The singleton when it exists; never constructs.
  static Application* Existing();

  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // --- page description ---
  // Navigation (kind 3) and the dialog manager (kind 5) replace earlier ones;
  // preload images (kind 10) are appended; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Reads `MolvoPath` into the start location and loads the root's children.
  void Deserialize(IDeserializer& reader) override;
  const calvane::URL& GetStartLocation() const { return m_StartLocation; }
  Navigation* GetNavigation() override { return m_Navigation.get(); }
  DialogManager* GetDialogManager() override { return m_DialogManager.get(); }
  const std::vector<std::unique_ptr<PreloadImage>>& GetPreloadImages() const { return m_PreloadImages; }

  // --- script global ---
  calvane::SwigScriptObject GetScriptObject() override;
  BString GetGlobalName() override { return m_GlobalName; }

  // --- owned services ---
  Services::StorePtr GetStore() override { return m_Store; }
  // The program's folder with its trailing "\".
  BString GetRootPath() const { return m_RootPath; }
  void SetRootPath(const BString& path) override { m_RootPath = path; }
  LogPtr GetScopedLog(const BString& name) { return m_LogManager.GetScopedLog(name); }
  Log::LogManager& GetLogManager() { return m_LogManager; }
  Dispatcher& GetDispatcher() { return m_Dispatcher; }
  Services::Navigator::Navigator& GetNavigator() { return m_Navigator; }
  Services::Vintrel::Vintrel& GetFlickDetector() { return m_FlickDetector; }

  // --- engine ---
  molvo::GLESStage& GetStage() { return m_Stage; }
  molvo::RenderContext& GetRenderContext() { return m_RenderContext; }
  molvo::Movie* GetMovie() override { return m_Movie.get(); }
  // Keeps one counted reference to the movie.
  void SetMovie(molvo::Ref<molvo::Movie> movie) { m_Movie = std::move(movie); }
  // Drops the dialogs, the navigation with its pages and then the movie with
  // the movies it references, so every Lua state of the shell is closed and
  // what its scripts kept is destroyed now. The shell runs no page afterwards.
  void CloseMovies();

  // --- window ---
  win::HWND GetHWND() const { return m_Window; }
  // The main window; the navigator opens the sensor for it.
  void SetHWND(win::HWND window);
  // The menu bar whose buttons show the soft keys' texts.
  void SetMenuBar(win::HWND menuBar) { m_MenuBar.SetWindow(menuBar); }
  // Viewport {0, 0, window width, window height}.
  void UpdateViewport();

  // --- visibility, input and the loop's flags ---
  void OnWindowVisibilityChanged(bool visible);
  bool IsVisible() const { return m_Visible; }
  void AllowInputProcessing(bool enable) override;
  bool IsInputEnabled() const override { return m_InputEnabled; }
  void RequestCompaction() override { m_CompactionRequested = true; }
  bool IsCompactionRequested() const { return m_CompactionRequested; }
  void ClearCompactionRequest() { m_CompactionRequested = false; }
  bool GetTopMost() const { return m_TopMost; }
  // Stores the flag and places the window above all others (true) or back
  // among the normal windows (false), its position, size and activation unchanged.
  void SetTopMost(bool topMost);
  std::int32_t GetUIMode() const { return m_UIMode; }
  void SetUIMode(std::int32_t mode) override { m_UIMode = mode; }
  void RequestQuit() override { m_QuitRequested = true; }
  bool IsQuitRequested() const { return m_QuitRequested; }

  // --- orientation ("EnableLandscape" must be "true") ---
  // 0 portrait, 1 landscape.
  std::int32_t GetOrientation();
  void SetOrientation(std::int32_t orientation);

  // --- soft keys (which: 0 left, 1 right) ---
  void SetSoftkey(std::int32_t which, const Softkey& softkey);
  const Softkey& GetSoftkey(std::int32_t which) const { return m_Softkeys.GetSoftkey(which); }
  const std::vector<Softkey>& GetSoftkeyStack(std::int32_t which) const { return m_Softkeys.GetStack(which); }
  void SaveSoftkeyState() override { m_Softkeys.Save(); }
  void RestoreSoftkeySate() override;
  void ClearSoftkeyStacks() override { m_Softkeys.ClearStacks(); }
  void LockSoftkeyState(const Softkey& left, const Softkey& right);
  void UnlockSoftkeyState();
  bool AreSoftkeysLocked() const { return m_Softkeys.IsLocked(); }
  // A menu-bar soft-key command: runs the current soft key while input is enabled.
  void OnSoftkeyPressed(std::int32_t which);

  // --- tracing ---
  // On: the debug sink and the file and socket sinks (when set) receive every
  // record, and the engine's trace goes to the logger "molvo".
  void SetTracing(bool on) override;
  bool IsTracing() const { return m_Tracing; }
  // A path without a leading "\" lies in the root path. The file stays inside the device root.
  void SetTraceFile(const BString& path) override;
  void SetTraceSocket(const BString& address) override;
  void OnEngineTrace(BString text);

  // Text beginning with "[[" is translated through the movie's locale.
  BString LocalizeText(const BString& text);

  // --- radio broadcasts ---
  // Opens the radio interface when the setting "EnableBroadcastMsg" is 1.
  void EnableBroadcastMessages();
  const BString& GetBroadcastMessage() const { return m_BroadcastMessage; }
  // The radio interface's notification callback (its own thread): a
  // broadcast text is posted to the main Dispatcher.
  static void OnRadioNotification(std::uint32_t code, const void* data, std::uint32_t size, std::uint32_t param);

  // --- display driver ---
  void SetDisplayEscape(bool on);
  bool GetDisplayEscape() const { return m_DisplayEscapeOn; }

  // Handler of the navigation's OnNavigate: vertical sensor swipes and both
  // flick directions again.
  void OnNavigate(std::int32_t direction);

  // --- command-line targets, through the navigation when there is one ---
  void Navigate(const calvane::URL& location) override;
  void NavigateBack() override;
  void NavigateHome() override;
  void PushOntoHistory(const calvane::URL& location) override;

  // Fields below are declared in their order of construction; they are
  // destroyed in reverse.
 private:
  const BString m_GlobalName{u"_application"};

 public:
  calvane::event<void()> OnVisibilityChanged;
  // Fired by the window procedure on a rotation while landscape is enabled.
  calvane::event<void()> OnOrientationChanged;
  calvane::event<void()> OnBroadcastMessageChanged;

 private:
  Application();

  bool IsLandscapeEnabled();
  bool HasSavedSoftkeys() const;
  void SetBroadcastMessage(const BString& text);
  void AddTraceSink(Log::ILogSink* sink);
  void RemoveTraceSink(Log::ILogSink* sink);
  void ConnectInputHandlers();

  Services::StorePtr m_Store;
  std::int32_t m_UIMode = UIMode_Normal;
  BString m_RootPath;
  Dispatcher m_Dispatcher;
  molvo::GLESStage m_Stage;
  molvo::Ref<molvo::Movie> m_Movie;
  molvo::RenderContext m_RenderContext;
  Log::LogManager m_LogManager;
  LogPtr m_ApplicationLog;
  Log::DebugOutputSink m_DebugSink;
  std::shared_ptr<Services::SoundProfileMonitor> m_Services;
  std::unique_ptr<Navigation> m_Navigation;
  std::unique_ptr<DialogManager> m_DialogManager;
  calvane::URL m_StartLocation;
  MenuBarSoftkeys m_MenuBar;
  SoftkeyState m_Softkeys;  // current soft keys, saved stacks and the lock
  bool m_Tracing = false;
  std::unique_ptr<Log::FileLogSink> m_FileSink;
  std::unique_ptr<Log::RemoteTraceSink> m_SocketSink;
  Services::Navigator::Navigator m_Navigator;
  Services::Vintrel::Vintrel m_FlickDetector;
  InputHandlers m_InputHandlers;
  bool m_QuitRequested = false;
  bool m_Visible = false;
  bool m_InputEnabled = true;
  bool m_CompactionRequested = false;
  bool m_DisplayEscapeOn = false;
  bool m_TopMost = false;
  ril::HRIL m_Radio = 0;
  BString m_BroadcastMessage;
  std::vector<std::unique_ptr<PreloadImage>> m_PreloadImages;
  BString m_SavedTitle;
  Softkey m_SavedLeftSoftkey;
  Softkey m_SavedRightSoftkey;
  win::HWND m_Window = 0;
};

}  // namespace Lumvik
