/*
 * Drives each forecast download from the HTTP client's status callbacks. QueueDownload marks the
 * city and StartDownload submits the request and records it by id; OnDownloadStatus drops a
 * finished request and passes a completed one to OnCompleted, which parses and stores the forecast
 * or asks for a retry. The status in the store is what stops a second download of the same city,
 * while m_requests decides which callbacks count. Set the store before Start, which reads the
 * location override from it, and call Start before queueing, since it makes the cache that
 * forecasts are stored in.
 */
#include "services/weather/download/accuweather_download_thread.h"

#include <exception>
#include <string>

#include "platform/text/utf.h"
#include "platform/wininet/wininet.h"
#include "services/http/wininet_http_client.h"
#include "services/time/time_value.h"
#include "services/weather/forecast/forecast_parser.h"

#ifndef LUMVIK_WEATHER_SERVER
// A build that overrides this or the access code must define it as a quoted string, because
// BuiltInServerUrl joins them to the path as adjacent literals.
#define LUMVIK_WEATHER_SERVER "https://weather.lumvik.invalid"
#endif
#ifndef LUMVIK_WEATHER_ACCESS_CODE
#define LUMVIK_WEATHER_ACCESS_CODE "00000000"
#endif

namespace Lumvik::Services::Weather {

namespace {

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works on the UTF-8 bytes, so one character may become several escapes: "a b" gives "a%20b" and
// "ü" gives "%C3%BC".
BString PercentEncoded(const BString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string encoded;
  for (const char c : text::Utf16ToUtf8(text.view())) {
    if (IsUnreserved(c)) {
      encoded += static_cast<char16_t>(c);
    } else {
      // Unsigned, so that the shift gives an index from 0 to 15; a negative char would index
      // before the table.
      const auto byte = static_cast<unsigned char>(c);
      encoded += {u'%', static_cast<char16_t>(kHex[byte >> 4]), static_cast<char16_t>(kHex[byte & 0xF])};
    }
  }
  return BString(encoded.c_str());
}

}  // namespace

AccuWeatherDownloadThread& AccuWeatherDownloadThread::Instance() {
  // The object is deliberately left on the heap, so no destructor runs during static teardown.
  static AccuWeatherDownloadThread& service = *new AccuWeatherDownloadThread(HTTP::WinInetHTTPClient::Instance());
  return service;
}

BString AccuWeatherDownloadThread::StatusKey(const BString& accuweatherCode) {
  BString key(kStatusKeyPrefix);
  key += accuweatherCode;
  return key;
}

BString AccuWeatherDownloadThread::BuiltInServerUrl() {
  const std::string location = LUMVIK_WEATHER_SERVER
      "/widget/qor/forecast-data_v3.asp?locCode=%ls&ac=" LUMVIK_WEATHER_ACCESS_CODE "&version=1&device=calvane";
  return BString(text::Utf8ToUtf16(location).c_str());
}

// Searches only the template, never the text already written, so an inserted code is not expanded
// again. The template "/f?c=%ls&x=1" with the code "a b" gives "/f?c=a%20b&x=1"; a template
// without the pattern comes back unchanged.
BString AccuWeatherDownloadThread::RequestLocation(const BString& urlTemplate, const BString& accuweatherCode) {
  const std::u16string_view pattern = u"%ls";
  const std::u16string_view source = urlTemplate.view();
  const BString code = PercentEncoded(accuweatherCode);
  std::u16string location;
  std::size_t from = 0;
  for (std::size_t at = source.find(pattern); at != std::u16string_view::npos; at = source.find(pattern, from)) {
    location.append(source.substr(from, at - from));
    location.append(code.view());
    from = at + pattern.size();
  }
  location.append(source.substr(from));
  return BString(location.c_str());
}

AccuWeatherDownloadThread::AccuWeatherDownloadThread(HTTP::HTTPClientPtr client) : m_httpClient(std::move(client)) {}

void AccuWeatherDownloadThread::Start() {
  m_serverUrl = m_store ? m_store->GetStringValue(Lifetime_Permanent, kServerUrlOverride) : BString();
  if (m_serverUrl.length() == 0) m_serverUrl = BuiltInServerUrl();
  // A second Start reads the template again but keeps the existing cache and its contents.
  if (!m_cache) {
    m_cache = new AccuWeatherForecastDatabase(m_log ? m_log->GetScopedLog(u"AccuWeatherForecastDatabase") : nullptr);
  }
}

std::int32_t AccuWeatherDownloadThread::GetDownloadStatus(const cities::City& city) {
  return m_store ? m_store->GetIntValue(Lifetime_Application, StatusKey(city.accuweatherCode)) : DownloadStatus_None;
}

// The status is kept nowhere else, so without a store writes are dropped and every city reads as
// none.
void AccuWeatherDownloadThread::SetDownloadStatus(const BString& accuweatherCode, std::int32_t value) {
  if (m_store) m_store->SetIntValue(Lifetime_Application, StatusKey(accuweatherCode), value);
}

void AccuWeatherDownloadThread::QueueDownload(const cities::City& city) {
  const std::int32_t status = GetDownloadStatus(city);
  if (status == DownloadStatus_Queued || status == DownloadStatus_Downloading) {
    LogLine(m_log, 0, city.cityName, u" already queued or downloading, so not adding to queue.");
    return;
  }
  SetDownloadStatus(city.accuweatherCode, DownloadStatus_Queued);
  LogLine(m_log, 0, u"Queued up ", city.cityName, u" for download.");
  // Both states are written before the request is submitted, so they cannot overwrite an outcome
  // reported later.
  SetDownloadStatus(city.accuweatherCode, DownloadStatus_Downloading);
  LogLine(m_log, 0, u"doing city ", city.cityName);
  StartDownload(city, 1);
}

void AccuWeatherDownloadThread::CancelDownloads(const BString& accuweatherCode) {
  // The entries are removed before the client is told to cancel. A status reported because of the
  // cancel then finds no entry and is ignored, instead of marking the city as failed or changing
  // the map during the loop.
  std::vector<HTTP::RequestID> cancelled;
  for (auto entry = m_requests.begin(); entry != m_requests.end();) {
    if (entry->second.city.accuweatherCode == accuweatherCode) {
      cancelled.push_back(entry->first);
      entry = m_requests.erase(entry);
    } else {
      ++entry;
    }
  }
  for (const HTTP::RequestID id : cancelled) m_httpClient->CancelRequest(id);
  SetDownloadStatus(accuweatherCode, DownloadStatus_None);
}

void AccuWeatherDownloadThread::StartDownload(const cities::City& city, int attempt) {
  if (m_serverUrl.length() == 0) m_serverUrl = BuiltInServerUrl();
  boost::intrusive_ptr<CappedMemoryDownloader> downloader(new CappedMemoryDownloader(
      m_httpClient, calvane::WebURL(RequestLocation(m_serverUrl, city.accuweatherCode)), kMaxBodyBytes));
  const HTTP::RequestID id = downloader->BeginDownload(
      [this](HTTP::RequestID request, HTTP::Status status) { OnDownloadStatus(request, status); });
  // The id is known only once BeginDownload returns, so the client must report statuses after that
  // call; OnDownloadStatus ignores an id that is not in the map.
  m_requests[id] = Download{std::move(downloader), city, attempt};
}

// Attempts count from 1: after attempts 1 and 2 another download starts, after attempt 3 the city
// is marked failed. The status stays at downloading between attempts, so QueueDownload keeps
// refusing the city meanwhile.
void AccuWeatherDownloadThread::Retry(const Download& download) {
  if (download.attempt >= kMaxAttempts) {
    LogLine(m_log, 3, u"Giving up on the forecast for ", download.city.accuweatherCode, u" after ", kMaxAttempts,
            u" downloads.");
    SetDownloadStatus(download.city.accuweatherCode, DownloadStatus_Failed);
    return;
  }
  StartDownload(download.city, download.attempt + 1);
}

void AccuWeatherDownloadThread::OnDownloadStatus(HTTP::RequestID id, HTTP::Status status) {
  LogLine(m_log, 0, u"onstatuschange ", id, u" ", static_cast<std::int32_t>(status));
  const auto found = m_requests.find(id);
  if (found == m_requests.end()) {
    LogLine(m_log, 2, u"Ignoring extraneous status message - this should not happen.");
    return;
  }
  // A copy, because the entry is erased next and a retry adds a new one to the map. The copy
  // shares the downloader, so the body stays alive while it is parsed.
  const Download download = found->second;
  if (HTTP::IsFinal(status)) m_requests.erase(found);

  if (status == HTTP::Status_Completed) {
    OnCompleted(download);
  } else if (HTTP::IsFinal(status)) {
    LogLine(m_log, 3, u"Error downloading forecast for ", download.city.accuweatherCode, u", last WSA error code is ",
            static_cast<std::uint32_t>(wininet::GetLastError()));
    SetDownloadStatus(download.city.accuweatherCode, DownloadStatus_Failed);
  }
}

void AccuWeatherDownloadThread::OnCompleted(const Download& download) {
  // A wrong status code fails at once; only an empty, unreadable or unstorable body is worth
  // another attempt.
  if (download.downloader->GetHeaders().statusCode != 200) {
    SetDownloadStatus(download.city.accuweatherCode, DownloadStatus_Failed);
    return;
  }
  try {
    std::string& body = download.downloader->GetBody();
    LogLine(m_log, 0, u"Size of memory stream: ", static_cast<std::uint64_t>(body.size()));
    if (body.empty()) {
      Retry(download);
      return;
    }
    // Parse gets a pointer without a length, so the end must be marked in the text itself. This
    // comes after the size is logged and the empty check, which would otherwise count the extra
    // byte.
    body.push_back('\0');
    const boost::intrusive_ptr<ForecastInfo> forecast = ForecastParser(m_log).Parse(body.data());
    forecast->lastUpdate = Time::GetNow();
    forecast->city = download.city;
    // Thrown inside the try block, so a missing cache takes the same path as a parse error:
    // retries first, then the failed status.
    if (!m_cache) throw std::runtime_error("no forecast cache");
    m_cache->Store(*forecast);
  } catch (const std::exception& error) {
    LogLine(m_log, 2, u"Could not read or keep the forecast for ", download.city.accuweatherCode, u": ", error.what());
    Retry(download);
    return;
  }
  // Written after Store, so a listener reacting to the downloaded status finds the forecast
  // already in the cache.
  SetDownloadStatus(download.city.accuweatherCode, DownloadStatus_Downloaded);
  SetDownloadStatus(download.city.accuweatherCode, DownloadStatus_None);
}

namespace testing {

// Clearing the map does not cancel requests in progress; their later statuses find no entry and
// are ignored. The location template stays until the next Start.
void ResetDownloadService() {
  AccuWeatherDownloadThread& service = AccuWeatherDownloadThread::Instance();
  service.m_requests.clear();
  service.m_cache.reset();
  service.m_store.reset();
  service.m_log.reset();
  service.m_httpClient->SetLogger(nullptr);
}

}  // namespace testing

}  // namespace Lumvik::Services::Weather
