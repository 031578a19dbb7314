// The states of an HTTP request and of the data connection under it.
#pragma once

#include <cstdint>

namespace Lumvik::Services {

namespace HTTP {

enum Status : std::int32_t {
  Status_Prewaiting = 0,  // queued behind another request to the same host and port
  Status_WaitingForConnection = 1,
  Status_Connecting = 3,
  Status_Connected = 4,
  Status_Sending = 5,
  Status_Receiving = 6,
  Status_Completed = 7,
  Status_Error = 8,
  Status_Cancelled = 11,
};

// Completed, failed and cancelled requests are over.
constexpr bool IsFinal(std::int32_t status) { return status >= Status_Completed; }

}  // namespace HTTP

enum ConnectionStatus : std::int32_t {
  ConnectionStatus_Connecting = 0,
  ConnectionStatus_Connected = 1,
  ConnectionStatus_Suspended = 2,
  ConnectionStatus_Disconnected = 3,  // also: could not connect
};

}  // namespace Lumvik::Services
