// WebRequest: one download of a location through an IHTTPClient, with the
// responses that downloaders hand back once it has completed.
//
// A WebRequest keeps the request description, submits it with its own
// status and headers handlers and the caller's sink, tracks the status and
// the last headers, and cancels a request still running when it goes. A
// response exists only for a completed request (status 7); a failed or
// cancelled one has none. The client calls back on the UI thread, and the
// callbacks must not outlive the request: the downloaders hold it shared.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "services/http/http_client.h"

namespace Lumvik::Services::HTTP {

class HttpResponse {
 public:
  HttpResponse(ResponseHeaders headers, Sink sink, Status status)
      : m_Headers(std::move(headers)), m_Sink(std::move(sink)), m_Status(status) {}
  virtual ~HttpResponse() = default;

  ResponseHeaders GetHeaders() const { return m_Headers; }
  Status GetStatus() const { return m_Status; }

 private:
  ResponseHeaders m_Headers;
  Sink m_Sink;
  Status m_Status;
};

class WebRequest {
 public:
  WebRequest(HTTPClientPtr client, Sink sink, const calvane::WebURL& location);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Submits the request; `onStatus` hears every status change. Returns its RequestID.
  RequestID BeginDownload(StatusCallback onStatus);
  // Cancels the running request (no status follows).
  void Cancel();
  // A response for a completed request, else null.
  std::shared_ptr<HttpResponse> GetResponse() const;

  RequestInfo& Request() { return m_Request; }
  Status GetStatus() const { return m_Status; }
  RequestID GetRequestID() const { return m_RequestID; }
  IHTTPClient& Client() const { return *m_Client; }

 private:
  void OnStatus(RequestID id, Status status);
  void OnHeaders(RequestID id, const ResponseHeaders& headers);

  HTTPClientPtr m_Client;
  Status m_Status = Status_WaitingForConnection;
  RequestInfo m_Request;
  Sink m_Sink;
  std::int32_t m_SubmissionValue = 2;
  RequestID m_RequestID = 0;
  StatusCallback m_OnStatus;
  ResponseHeaders m_Headers;
};

}  // namespace Lumvik::Services::HTTP
