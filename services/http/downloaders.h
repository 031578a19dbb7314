// MemoryDownloader and FileDownloader: a WebRequest whose body goes to
// memory (MemoryOutputStream) or to a file of the device (FileOutputStream),
// and the responses they hand back once their request has completed.
//
// Started with BeginDownload; the status callback hears every change; a
// response exists after status 7 only. A FileDownloader writes each start's
// body to a fresh temporary file: CommitFile puts it over the target, and a
// start that is never committed leaves the target as it was. A downloader
// that goes while its request runs cancels it. UI thread only.
#pragma once

#include <memory>

#include "services/http/file_output_stream.h"
#include "services/http/memory_output_stream.h"
#include "services/http/web_request.h"

namespace Lumvik::Services::HTTP {

// A completed response with the downloader's own stream.
template <class Stream>
class StreamResponse : public HttpResponse {
 public:
  StreamResponse(const HttpResponse& response, std::shared_ptr<Stream> stream)
      : HttpResponse(response), m_Stream(std::move(stream)) {}
  std::shared_ptr<Stream> GetStream() const { return m_Stream; }

 private:
  std::shared_ptr<Stream> m_Stream;
};

using MemoryResponse = StreamResponse<MemoryOutputStream>;
// The file response also carries a path text, which stays empty: the file is
// the downloader's target.
class FileResponse : public StreamResponse<FileOutputStream> {
 public:
  using StreamResponse::StreamResponse;
  const BString& GetPath() const { return m_Path; }

 private:
  BString m_Path;
};

class MemoryDownloader {
 public:
  MemoryDownloader(HTTPClientPtr client, const calvane::WebURL& location);
  virtual ~MemoryDownloader() = default;

  RequestID BeginDownload(StatusCallback onStatus) { return m_Request->BeginDownload(std::move(onStatus)); }
  std::shared_ptr<MemoryResponse> GetResponse() const;
  WebRequest& Request() { return *m_Request; }

 private:
  std::shared_ptr<MemoryOutputStream> m_Stream;
  std::shared_ptr<WebRequest> m_Request;
};

class FileDownloader {
 public:
  // `devicePath` names the target file (platform/device: inside the device root).
  FileDownloader(HTTPClientPtr client, const calvane::WebURL& location, const BString& devicePath);
  virtual ~FileDownloader() = default;

  // Starts the request into a new temporary file (a request still running
  // is cancelled first). When no file can be made for the target, the first
  // byte of the body fails the request and CommitFile answers false.
  RequestID BeginDownload(StatusCallback onStatus);
  void Cancel() { m_Request->Cancel(); }
  std::shared_ptr<FileResponse> GetResponse() const;
  // Puts the body of the completed request over the target; false when the
  // request has not completed or the file could not be written.
  bool CommitFile();
  // Drops the body of the last start; the target stays as it was.
  void DiscardFile() { m_Stream->Discard(); }
  WebRequest& Request() { return *m_Request; }

 private:
  BString m_Path;
  std::shared_ptr<FileOutputStream> m_Stream;
  std::shared_ptr<WebRequest> m_Request;
};

}  // namespace Lumvik::Services::HTTP
