// HttpFileDownloader: the file download that page scripts start, from a web
// location into a file of the device, on the process-wide HTTP client.
//
// Each StartDownload cancels a download still running and starts a new one
// into a fresh temporary file; only a 200 reply puts the body over the
// target file, so a 304, a failure or a stopped download keeps the file that
// was there. Every finished download fires OnCompletion once, with
// (downloader, FileDownloadStatus, context): Success for 200 (the file in
// place), NotModified for 304, Failed for everything else (errors, other
// status codes, a body that could not be written). StopDownload fires
// nothing. Each outcome also writes an "HttpDownloadCallback: " line to the
// debug output. A handler may destroy the downloader. Script handlers get
// the downloader watched through its life token (Watchable): one kept after
// the downloader's script object was collected reads as gone.
//
// The file location is a device path (platform/device), so it cannot leave
// the device root. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/script/event.h"
#include "foundation/script/lua_object.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"
#include "foundation/url/web_url.h"
#include "services/http/downloaders.h"

namespace Lumvik::Services::HTTP {
class HttpFileDownloader;
}

template <>
struct calvane::ScriptType<Lumvik::Services::HTTP::HttpFileDownloader>
    : calvane::ScriptTypeSlot<Lumvik::Services::HTTP::HttpFileDownloader> {};

namespace Lumvik::Services::HTTP {

enum FileDownloadStatus : std::int32_t {
  FileDownloadStatus_Success = 0,
  FileDownloadStatus_Failed = 1,
  FileDownloadStatus_NotModified = 2,
};

class HttpFileDownloader : public calvane::Watchable {
 public:
  using CompletionCallback = std::function<void(HttpFileDownloader*, FileDownloadStatus)>;

  // On `client`, by default the process-wide WinInetHTTPClient.
  HttpFileDownloader(const calvane::WebURL& webLocation, const calvane::URL& fileLocation, LuaObject context = {},
                     HTTPClientPtr client = nullptr);
  virtual ~HttpFileDownloader() = default;
  HttpFileDownloader(const HttpFileDownloader&) = delete;
  HttpFileDownloader& operator=(const HttpFileDownloader&) = delete;

  virtual void StartDownload();
  virtual void StopDownload();

  calvane::WebURL GetWebURL() const { return m_WebLocation; }
  calvane::URL GetFileURL() const { return m_FileLocation; }
  LuaObject GetContext() const { return m_Context; }
  void SetContext(LuaObject context) { m_Context = std::move(context); }
  // The RequestID of the last start; kNoRequest before the first.
  RequestID GetRequestID() const { return m_RequestID; }
  void SetOnlyDownloadIfModified(bool only);
  // Heard after OnCompletion, with the same outcome.
  void SetCompletionCallback(CompletionCallback callback) { m_OnComplete = std::move(callback); }

  calvane::event<void(HttpFileDownloader*, std::int32_t, LuaObject)> OnCompletion;

 protected:
  virtual void HttpDownloadCallback(RequestID id, Status status);

 private:
  FileDownloadStatus Outcome(Status status);

  RequestID m_RequestID = kNoRequest;
  calvane::WebURL m_WebLocation;
  calvane::URL m_FileLocation;
  LuaObject m_Context;
  FileDownloader m_Downloader;
  CompletionCallback m_OnComplete;
};

}  // namespace Lumvik::Services::HTTP
