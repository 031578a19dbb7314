/*
 * Carries a request from submission to its end, recording status and headers before the caller
 * hears of them. m_RequestID is 0 when nothing is running, which makes Cancel, and so destruction,
 * harmless after the end.
 */
#include "services/http/web_request.h"

namespace Lumvik::Services::HTTP {

WebRequest::WebRequest(HTTPClientPtr client, Sink sink, const calvane::WebURL& location)
    : m_Client(std::move(client)), m_Sink(std::move(sink)) {
  m_Request.location = location;
}

WebRequest::~WebRequest() { Cancel(); }

RequestID WebRequest::BeginDownload(StatusCallback onStatus) {
  m_OnStatus = std::move(onStatus);
  // Reset before submitting, so that a callback arriving during SubmitRequest is not overwritten
  // and headers of an earlier run do not linger.
  m_Status = Status_WaitingForConnection;
  m_Headers = {};
  m_RequestID = m_Client->SubmitRequest(
      m_Request, [this](RequestID id, Status status) { OnStatus(id, status); },
      [this](RequestID id, const ResponseHeaders& headers) { OnHeaders(id, headers); }, m_Sink);
  m_Client->SetRequestValue(m_RequestID, m_SubmissionValue);
  return m_RequestID;
}

void WebRequest::Cancel() {
  if (m_RequestID == 0 || IsFinal(m_Status)) return;
  m_Client->CancelRequest(m_RequestID);
  m_Status = Status_Cancelled;
  m_RequestID = 0;
}

std::shared_ptr<HttpResponse> WebRequest::GetResponse() const {
  if (m_Status != Status_Completed) return nullptr;
  return std::make_shared<HttpResponse>(m_Headers, m_Sink, m_Status);
}

void WebRequest::OnStatus(RequestID id, Status status) {
  m_Status = status;
  // Cleared before the callback runs, so a Cancel made from inside it does not reach the client
  // for a finished request.
  if (IsFinal(status)) m_RequestID = 0;
  // A copy: the callback may end this request's owner.
  if (const StatusCallback onStatus = m_OnStatus) onStatus(id, status);
}

void WebRequest::OnHeaders(RequestID, const ResponseHeaders& headers) { m_Headers = headers; }

}  // namespace Lumvik::Services::HTTP
