// ConnectionStatusWindow: the hidden "Invisible Connection Status Window" on
// a thread of its own, where the platform's Connection Manager may post the
// status of a connection (message 0x47B: wParam the platform status, lParam
// the connection id).
//
// Each status it understands is handed to the handler on the window's thread
// (the connection manager posts it on to the UI thread). Made and destroyed
// on one thread; the destructor ends the window's thread and waits for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "platform/windows/types.h"
#include "services/http/status.h"

namespace Lumvik::Services {

class ConnectionStatusWindow {
 public:
  static constexpr win::UINT kStatusMessage = 0x47B;
  using StatusHandler = std::function<void(ConnectionStatus status, std::int32_t connectionId)>;

  // Throws std::runtime_error "Could not register window class." or
  // "Could not create window." when the window cannot be made.
  explicit ConnectionStatusWindow(StatusHandler onStatus);
  ~ConnectionStatusWindow();
  ConnectionStatusWindow(const ConnectionStatusWindow&) = delete;
  ConnectionStatusWindow& operator=(const ConnectionStatusWindow&) = delete;

  win::HWND Window() const { return m_Window; }

  // The connection status a platform status stands for; none for statuses that say nothing.
  static std::optional<ConnectionStatus> FromPlatformStatus(std::uint32_t status);

 private:
  StatusHandler m_OnStatus;
  win::HWND m_Window = 0;
  std::thread m_Thread;
};

}  // namespace Lumvik::Services
