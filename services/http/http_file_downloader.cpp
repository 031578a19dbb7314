/*
 * Drives a FileDownloader and turns the end of its request into one of three outcomes.
 * StartDownload stops what was running and submits the request, whose status changes arrive in
 * HttpDownloadCallback. That method passes over the states in between, lets Outcome commit or
 * discard the file, and then tells the listeners.
 */
#include "services/http/http_file_downloader.h"

#include "platform/debug/debug_output.h"
#include "services/http/wininet_http_client.h"

namespace Lumvik::Services::HTTP {

namespace {

HTTPClientPtr ClientOrInstance(HTTPClientPtr client) {
  return client ? std::move(client) : HTTPClientPtr(WinInetHTTPClient::Instance().get());
}

}  // namespace

HttpFileDownloader::HttpFileDownloader(const calvane::WebURL& webLocation, const calvane::URL& fileLocation,
                                       LuaObject context, HTTPClientPtr client)
    : m_WebLocation(webLocation),
      m_FileLocation(fileLocation),
      m_Context(std::move(context)),
      m_Downloader(ClientOrInstance(std::move(client)), webLocation, fileLocation.ToString()) {
  SetOnlyDownloadIfModified(false);
}

void HttpFileDownloader::StartDownload() {
  StopDownload();
  m_RequestID = m_Downloader.BeginDownload([this](RequestID id, Status status) { HttpDownloadCallback(id, status); });
}

void HttpFileDownloader::StopDownload() {
  // Cancelled first, so that no running request is still writing when the file is discarded.
  m_Downloader.Cancel();
  m_Downloader.DiscardFile();
}

void HttpFileDownloader::SetOnlyDownloadIfModified(bool only) {
  m_Downloader.Request().Request().flags[RequestInfo::OnlyIfModified] = only ? 1 : 0;
}

FileDownloadStatus HttpFileDownloader::Outcome(Status status) {
  if (status != Status_Completed) {
    debugout::WriteUtf8("HttpDownloadCallback: HTTP Status Error\n");
    return FileDownloadStatus_Failed;
  }
  const std::shared_ptr<FileResponse> response = m_Downloader.GetResponse();
  // A missing response counts as code 0, which ends below as an invalid response.
  const std::uint16_t code = response ? response->GetHeaders().statusCode : 0;
  if (code == 200) {
    // A 200 alone is not success: the body must also reach its place.
    if (m_Downloader.CommitFile()) {
      debugout::WriteUtf8("HttpDownloadCallback: File Downloaded!\n");
      return FileDownloadStatus_Success;
    }
    debugout::WriteUtf8("HttpDownloadCallback: File Not Written!\n");
    return FileDownloadStatus_Failed;
  }
  // Whatever body came with another code, such as the page of a 404, must not reach the target.
  m_Downloader.DiscardFile();
  if (code == 304) {
    debugout::WriteUtf8("HttpDownloadCallback: File Not Modified!\n");
    return FileDownloadStatus_NotModified;
  }
  debugout::WriteUtf8("HttpDownloadCallback: Invalid Response\n");
  return FileDownloadStatus_Failed;
}

void HttpFileDownloader::HttpDownloadCallback(RequestID, Status status) {
  if (!IsFinal(status)) return;
  const FileDownloadStatus result = Outcome(status);
  // Outcome returns without discarding after a status error or a failed commit. This comes before
  // the handlers, because one of them may start a new download whose file must not be dropped.
  if (result == FileDownloadStatus_Failed) m_Downloader.DiscardFile();
  const std::shared_ptr<bool> alive = GetLifeToken();  // a handler may destroy this downloader
  OnCompletion.Invoke(this, result, m_Context);
  // The token is tested first, since m_OnComplete is gone if a handler destroyed the downloader;
  // the local copy keeps the token itself readable.
  if (*alive && m_OnComplete) m_OnComplete(this, result);
}

}  // namespace Lumvik::Services::HTTP
