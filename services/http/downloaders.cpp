/*
 * Joins a WebRequest to the stream that takes its body, and pairs the finished response with that
 * stream. The response shares the downloader's stream instead of copying it, so a new start of a
 * FileDownloader also changes what an earlier response shows.
 */
#include "services/http/downloaders.h"

namespace Lumvik::Services::HTTP {

MemoryDownloader::MemoryDownloader(HTTPClientPtr client, const calvane::WebURL& location)
    : m_Stream(std::make_shared<MemoryOutputStream>()),
      m_Request(std::make_shared<WebRequest>(std::move(client), m_Stream, location)) {}

std::shared_ptr<MemoryResponse> MemoryDownloader::GetResponse() const {
  const std::shared_ptr<HttpResponse> response = m_Request->GetResponse();
  return response ? std::make_shared<MemoryResponse>(*response, m_Stream) : nullptr;
}

FileDownloader::FileDownloader(HTTPClientPtr client, const calvane::WebURL& location, const BString& devicePath)
    : m_Path(devicePath),
      m_Stream(std::make_shared<FileOutputStream>()),
      m_Request(std::make_shared<WebRequest>(std::move(client), m_Stream, location)) {}

RequestID FileDownloader::BeginDownload(StatusCallback onStatus) {
  // The old request has to stop before the stream is emptied and reopened, or its remaining bytes
  // could land in the new file.
  m_Request->Cancel();
  m_Stream->Discard();
  m_Stream->Open(m_Path.view());  // a stream left closed fails the request at its first byte
  return m_Request->BeginDownload(std::move(onStatus));
}

std::shared_ptr<FileResponse> FileDownloader::GetResponse() const {
  const std::shared_ptr<HttpResponse> response = m_Request->GetResponse();
  return response ? std::make_shared<FileResponse>(*response, m_Stream) : nullptr;
}

// The status is tested first, so Close is not reached for an incomplete body.
bool FileDownloader::CommitFile() { return m_Request->GetStatus() == Status_Completed && m_Stream->Close(); }

}  // namespace Lumvik::Services::HTTP
