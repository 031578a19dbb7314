/*
 * Runs a hidden window and its message loop on one thread and turns status messages into handler
 * calls. The constructor blocks on a promise until that thread has made the window or failed, and
 * passes the failure on to its caller; the destructor ends the loop with WM_QUIT and joins.
 */
#include "services/http/connection_status_window.h"

#include <future>
#include <stdexcept>

#include "platform/windows/windows.h"

namespace Lumvik::Services {
namespace {

constexpr const char16_t* kClassName = u"Invisible Connection Status";
constexpr const char16_t* kWindowTitle = u"Invisible Connection Status Window";
constexpr win::DWORD kDisabled = 0x08000000;  // WS_DISABLED: it never takes input

win::HWND CreateStatusWindow() {
  win::WNDCLASS windowClass;
  windowClass.lpfnWndProc = win::DefWindowProc;
  windowClass.lpszClassName = kClassName;
  // A class that is already registered is good enough, as the window needs only the name.
  if (!win::RegisterClass(&windowClass) && win::GetLastError() != win::ERROR_CLASS_ALREADY_EXISTS)
    throw std::runtime_error("Could not register window class.");
  const win::HWND window = win::CreateWindow(kClassName, kWindowTitle, kDisabled, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  if (!window) throw std::runtime_error("Could not create window.");
  return window;
}

}  // namespace

std::optional<ConnectionStatus> ConnectionStatusWindow::FromPlatformStatus(std::uint32_t status) {
  if (status == 0x10) return ConnectionStatus_Connected;
  // The exact values must be tested before the masks: 0x11 & 0x2F is 0x01, which the next line
  // would report as disconnected.
  if (status == 0x11 || status == 0x25 || status == 0x26) return ConnectionStatus_Suspended;
  if ((status & 0x2F) != 0 || (status & 0x80) != 0) return ConnectionStatus_Disconnected;
  if ((status & 0x40) != 0) return ConnectionStatus_Connecting;
  return std::nullopt;
}

ConnectionStatusWindow::ConnectionStatusWindow(StatusHandler onStatus) : m_OnStatus(std::move(onStatus)) {
  std::promise<win::HWND> created;
  std::future<win::HWND> window = created.get_future();
  m_Thread = std::thread([this, &created] {
    win::HWND own = 0;
    try {
      // Made on this thread because a window's messages go to the queue of the thread that created
      // it.
      own = CreateStatusWindow();
      created.set_value(own);
    } catch (...) {
      created.set_exception(std::current_exception());
      return;
    }
    win::MSG message;
    while (win::GetMessage(&message, 0, 0, 0)) {
      if (message.message != kStatusMessage) {
        win::DispatchMessage(&message);
        continue;
      }
      if (const auto status = FromPlatformStatus(static_cast<std::uint32_t>(message.wParam)))
        m_OnStatus(*status, static_cast<std::int32_t>(message.lParam));
    }
    // Only the creating thread may destroy a window, and the class cannot be unregistered while a
    // window of it exists.
    win::DestroyWindow(own);
    win::UnregisterClass(kClassName, nullptr);
  });
  try {
    m_Window = window.get();
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // would terminate the process.
    m_Thread.join();
    throw;
  }
}

ConnectionStatusWindow::~ConnectionStatusWindow() {
  win::PostMessage(m_Window, win::WM_QUIT, 0, 0);
  m_Thread.join();
}

}  // namespace Lumvik::Services
