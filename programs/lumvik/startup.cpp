#include "programs/lumvik/startup.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/application/application.h"
#include "app/crash/crash_handler.h"
#include "app/launch/launch.h"
#include "app/navigation/navigation.h"
#include "app/renderloop/render_loop.h"
#include "app/window/main_window.h"
#include "app/window/shell_messages.h"
#include "app/window/shell_state.h"
#include "app/window/test_command_line.h"
#include "foundation/log/shell_log.h"
#include "foundation/shell/shell_close_guard.h"
#include "molvo/engine.h"
#include "platform/device/device_path.h"
#include "platform/power/power.h"
#include "platform/registry/database.h"
#include "platform/registry/registry.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/timer.h"
#include "platform/windows/windows.h"
#include "qorapi/qorapi.h"

namespace Lumvik {

namespace {

constexpr int kPortraitWidth = 240;
constexpr int kPortraitHeight = 268;
constexpr int kLandscapeWidth = 320;
constexpr int kLandscapeHeight = 188;
constexpr std::uint32_t kSensorModeWord = 32;
constexpr std::uint32_t kAllPowerNotifications = 0xFFFFFFFF;
constexpr std::uint32_t kPowerMessageBytes = 16;
constexpr win::UINT_PTR kCommandLineDataWord = 1;
constexpr std::chrono::milliseconds kShellWindowPoll{50};
// What start-up's registry calls wait, in all, for a registry that another
// process holds locked; then the shell starts with default values. Start-up
// lasts until the first page has come in, which a timer looks for.
constexpr std::chrono::milliseconds kStartUpRegistryWait{3000};
constexpr win::UINT_PTR kStartUpTimer = 0x5354;
constexpr win::UINT kStartUpPollMs = 50;

std::optional<winreg::WaitAllowance> startUpRegistryWaits;  // UI thread only

bool IsTrue(Services::Store& store, const char16_t* key) {
  return store.GetStringValue(Services::Lifetime_Permanent, key) == u"true";
}

// "HashPaths" non-zero switches the engine's path hashing on; false when that fails.
bool InitializeHashPaths() {
  std::uint32_t hashPaths = 0;
  if (winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", u"HashPaths", &hashPaths) != 0 ||
      hashPaths == 0) {
    return true;
  }
  return molvoInitializeHashPaths(u"Lumvik") != 0;
}

void OpenNavigationSensor(win::HWND window) {
  QorNavOpen(window, 1);
  QorNavGetMode();
  QorNavSetMode(window, kSensorModeWord);
}

power::Handle OpenPowerQueue() {
  power::MSGQUEUEOPTIONS options;
  options.maxMessages = 0;
  options.maxMessageBytes = kPowerMessageBytes;
  options.readAccess = true;
  power::Handle queue = power::CreateMsgQueue(nullptr, &options);
  if (queue) power::RequestPowerNotifications(queue, kAllPowerNotifications);
  return queue;
}

void ApplySettings(Application& app, win::HWND window) {
  Services::Store& store = *app.GetStore();
  if (!IsTrue(store, u"DisableNavigator")) OpenNavigationSensor(window);
  if (store.GetIntValue(Services::Lifetime_Permanent, u"DisableLogging") == 0) app.SetTracing(true);
  Crash::SetCrashDumpsEnabled(Crash::CrashDumpsConfigured(store));
}

class NamedMutex {
 public:
  explicit NamedMutex(const char16_t* name)
      : m_Handle(win::CreateMutex(nullptr, false, name)), m_Existed(win::GetLastError() == win::ERROR_ALREADY_EXISTS) {}
  ~NamedMutex() {
    if (!m_Handle) return;
    win::ReleaseMutex(m_Handle);
    win::CloseHandle(m_Handle);
  }
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  // False when the mutex could not be made (the runtime folder was refused).
  bool Made() const { return m_Handle != nullptr; }
  bool Existed() const { return m_Existed; }

 private:
  win::HANDLE m_Handle;
  bool m_Existed;
};

void TellUser(const char* text) {
  std::fprintf(stderr, "lumvik: %s\n", text);
  std::fflush(stderr);
}

// Everything the shell reads and keeps lives under the device root; without
// it there is nothing to show (and no registry for a log).
bool DeviceRootExists() {
  const std::filesystem::path root = device::Root();
  std::error_code error;
  if (std::filesystem::is_directory(root, error)) return true;
  const std::string reason = "cannot start: the device root " + root.string() + " is not a folder";
  TellUser(reason.c_str());
  return false;
}

// The running shell's window, waiting up to `limit` for it to appear (that
// shell may still be starting).
win::HWND AwaitShellWindow(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const win::HWND shell = win::FindWindow(kShellClassName, nullptr)) return shell;
    if (std::chrono::steady_clock::now() >= deadline) return 0;
    std::this_thread::sleep_for(kShellWindowPoll);
  }
}

win::COPYDATASTRUCT CommandLineData(const BString& commandLine) {
  win::COPYDATASTRUCT data;
  data.dwData = kCommandLineDataWord;
  data.cbData = static_cast<win::DWORD>(commandLine.length() * sizeof(char16_t));
  data.lpData = commandLine.view().data();
  return data;
}

// The shell's log file and its warnings and errors on stderr, while the shell
// runs; problem reports of code without a logger go there too.
class ShellLog {
 public:
  explicit ShellLog(Log::LogManager& manager)
      : m_Manager(manager), m_File(Log::ShellLogPath(), Log::kShellLogLimit), m_Problems(manager) {
    m_Manager.AddSink(&m_File, 0, BString());
    m_Manager.AddSink(&m_Errors, Log::kWarningLevel, BString());
  }
  ~ShellLog() {
    m_Manager.RemoveSink(&m_File);
    m_Manager.RemoveSink(&m_Errors);
  }
  ShellLog(const ShellLog&) = delete;
  ShellLog& operator=(const ShellLog&) = delete;

 private:
  Log::LogManager& m_Manager;
  Log::ShellLogFile m_File;
  Log::StandardErrorSink m_Errors;
  Log::ProblemReportsToLog m_Problems;  // declared last: it stops before the sinks are destroyed
};

void WarnOfLockedRegistry(Application& app) {
  constexpr const char* kWarning = "The registry is locked by another process: start-up goes on with default values";
  LogLine(app.GetScopedLog(u"lumvikmain"), Log::kWarningLevel, kWarning);  // the log file and stderr
}

// The first page has come in once its navigation lets input through again.
bool FirstPageIsIn(Application& app) {
  const Navigation* navigation = app.GetNavigation();
  return navigation && navigation->GetCurrentRequest() && app.IsInputEnabled();
}

void EndStartUpOnceTheFirstPageIsIn(win::HWND window, win::UINT, win::UINT_PTR timer, win::DWORD) {
  Application& app = Application::Instance();
  if (!FirstPageIsIn(app)) return;
  win::KillTimer(window, timer);
  if (startUpRegistryWaits->RanOut()) WarnOfLockedRegistry(app);
  startUpRegistryWaits.reset();
}

// From the launch to the end of the message loop; the started modules stop when it returns.
int RunLaunchedShell(Application& app, const BString& commandLine, const ScriptModules& modules) {
  const StartedModules started = Launch(app, modules);
  app.OnVisibilityChanged.ConnectFunction(&OnVisibilityRender);
  ShellState& state = GetShellState();
  state.powerQueue = OpenPowerQueue();
  ForwardCommandLine(StartCommandLine(commandLine, app.GetOrientation() == 1));
  const win::HWND window = state.mainWindow;
  app.GetDispatcher().ConnectWakeUp([window] { win::PostMessage(window, WM_QUEUE_WAKEUP, 0, 0); });
  TestCommandLineWatch watch(window);
  win::SendMessage(window, WM_SIM_CHECK, 0, 0);
  win::SetTimer(window, kStartUpTimer, kStartUpPollMs, &EndStartUpOnceTheFirstPageIsIn);
  const int exitCode = RunMessageLoop();
  startUpRegistryWaits.reset();  // a loop that ended before the first page came in
  return exitCode;
}

// From the window to the message loop and the shut-down of the modules and
// movies; 0 when another shell's window was found first. The start-up's
// registry allowance is in place from before the application is made.
int RunFirstInstance(const BString& commandLine, int showCommand, const ScriptModules& modules) {
  if (!InitInstance(nullptr, showCommand)) {
    startUpRegistryWaits.reset();
    return 0;
  }
  Application& app = Application::Instance();
  const int exitCode = RunLaunchedShell(app, commandLine, modules);
  app.CloseMovies();  // what page scripts keep goes now, not among the process's static objects
  return exitCode;
}

}  // namespace

void RegisterHomeButton(const char16_t* className) {
  winreg::HKEY key = nullptr;
  const LogPtr log = Application::Instance().GetScopedLog(u"lumvikmain");
  if (winreg::RegCreateKeyEx(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Keybd\\ChangeHomeByPostMessage", 0, nullptr, 0,
                             0, nullptr, &key, nullptr) != 0) {
    LogLine(log, 3, "Home Button Registration- Unable to open registry key");
    return;
  }
  const std::uint32_t message = kHomeKeyMessage;
  if (winreg::RegSetValueEx(key, className, 0, winreg::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&message),
                            sizeof(message)) != 0) {
    LogLine(log, 3, "Home Button Registration- Unable to set registry key");
  }
  if (winreg::RegCloseKey(key) != 0) LogLine(log, 3, "Home Button Registration- Unable to close registry key");
}

bool InitInstance(win::HINSTANCE instance, int showCommand) {
  ShellState& state = GetShellState();
  state.instance = instance;
  RegisterShellMessages();
  if (!InitializeHashPaths()) return false;

  if (const win::HWND running = win::FindWindow(kShellClassName, kShellDefaultTitle)) {
    win::SetForegroundWindow(running | 1);
    return false;
  }
  win::WNDCLASS windowClass;
  windowClass.style = win::CS_HREDRAW | win::CS_VREDRAW;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kShellClassName;
  if (!win::RegisterClass(&windowClass)) return false;

  Application& app = Application::Instance();
  Crash::SetCrashLog(app.GetScopedLog(u"lumvikmain"));
  const bool landscape = app.GetOrientation() == 1;
  const win::HWND window =
      win::CreateWindowEx(kShellWindowExStyle, kShellClassName, kShellDefaultTitle, kShellWindowStyle, 0,
                          kShellWindowTop, landscape ? kLandscapeWidth : kPortraitWidth,
                          landscape ? kLandscapeHeight : kPortraitHeight, 0, 0, instance, nullptr);
  if (!window) return false;

  app.SetHWND(window);
  app.UpdateViewport();
  state.mainWindow = window;
  win::SetTerminationWindow(window, ShellCloseGuard::kWParam, ShellCloseGuard::kLParam);
  RegisterHomeButton(kShellClassName);
  ApplySettings(app, window);
  win::ShowWindow(window, showCommand);
  win::UpdateWindow(window);
  return true;
}

bool ForwardCommandLine(const BString& commandLine) {
  const win::HWND shell = win::FindWindow(kShellClassName, nullptr);
  if (!shell || commandLine.length() == 0) return false;
  win::COPYDATASTRUCT data = CommandLineData(commandLine);
  win::SendMessage(shell, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data));
  return true;
}

int HandOverCommandLine(const BString& commandLine, const HandOverLimits& limits) {
  if (commandLine.length() == 0) return 0;
  const win::HWND shell = AwaitShellWindow(limits.windowWait);
  win::COPYDATASTRUCT data = CommandLineData(commandLine);
  if (shell && win::SendMessageTimeout(shell, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data),
                                       win::SMTO_NORMAL, static_cast<win::UINT>(limits.replyWait.count()), nullptr)) {
    return 0;
  }
  if (!shell) {
    TellUser(
        "a shell is running but did not answer in time (it may be hung or still starting); "
        "the command line was not delivered");
  } else if (win::GetLastError() == win::ERROR_TIMEOUT) {
    TellUser("the running shell did not answer in time (it may be hung); it may still run the command line later");
  } else {
    TellUser("the running shell ended before it took the command line");
  }
  return kHandOverFailedExitCode;
}

int RunShell(const BString& commandLine, int showCommand, const ScriptModules& modules) {
  NamedMutex mutex(kShellMutexName);
  if (!mutex.Made()) {
    TellUser("cannot start: the runtime folder is not private to this user (see above)");
    return kRuntimeFolderRefusedExitCode;
  }
  if (mutex.Existed()) return HandOverCommandLine(commandLine, HandOverLimits{});
  if (!DeviceRootExists()) return kNoDeviceRootExitCode;
  startUpRegistryWaits.emplace(kStartUpRegistryWait);
  const ShellLog log(Application::Instance().GetLogManager());
  return RunFirstInstance(commandLine, showCommand, modules);
}

}  // namespace Lumvik
