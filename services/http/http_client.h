// IHTTPClient: what every user of an HTTP client calls, and the callbacks it
// hands over with a request.
//
// A client is held through boost::intrusive_ptr. The callbacks are told every
// status change of a request (the final one included) and, once, its response
// headers; the body goes to the sink. A request without a sink asks for the
// headers only. Clients call back on the thread their callers use (the UI
// thread for the WinInet client).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "foundation/log/scoped_log.h"
#include "foundation/script/intrusive.h"
#include "services/http/request_info.h"
#include "services/http/response_headers.h"
#include "services/http/status.h"

namespace Lumvik::Services::HTTP {

using StatusCallback = std::function<void(RequestID, Status)>;
using HeadersCallback = std::function<void(RequestID, const ResponseHeaders&)>;
// Receives the body. A sink that fails a write (full, closed) fails its request.
using Sink = std::shared_ptr<std::ostream>;

class IHTTPClient : public IntrusiveCounted {
 public:
  virtual ~IHTTPClient() = default;
  virtual RequestID SubmitRequest(const RequestInfo& request, StatusCallback onStatus, HeadersCallback onHeaders,
                                  Sink sink) = 0;
  // Kept with the request (2 until set) and never read by the client.
  virtual void SetRequestValue(RequestID id, std::int32_t value) = 0;
  virtual void CancelRequest(RequestID id) = 0;
  virtual void CancelAllRequests() = 0;
  virtual void SetLogger(boost::intrusive_ptr<Log::IScopedLog> logger) = 0;
};

inline void intrusive_ptr_add_ref(IHTTPClient* client) noexcept { IntrusiveAddRef(client); }
inline void intrusive_ptr_release(IHTTPClient* client) noexcept { IntrusiveRelease(client); }

using HTTPClientPtr = boost::intrusive_ptr<IHTTPClient>;

}  // namespace Lumvik::Services::HTTP
