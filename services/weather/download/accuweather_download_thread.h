// Lumvik::Services::Weather::AccuWeatherDownloadThread: the process-wide
// service that fetches a city's forecast from the weather server, parses it
// and stores it in the forecast cache.
//
// Despite its name it runs no thread: requests go through the shared HTTP
// client and every completion arrives on the UI thread. Each city's progress
// is its download status, an integer in the settings store's memory lifetime
// under "Weather.DownloadStatus." + its weather code: 0 none, 1 queued, 2
// downloading, 3 downloaded (then 0 again), 4 failed. Every write fires the
// key's change event at once, which is how the weather service learns the
// outcome.
//
// The request location is the setting "Weather.ServerURLOverride", else the
// built-in template of the build (its host and access code are build
// configuration; the access code never appears in our logs). The city's code
// replaces each "%ls" of the template as plain, percent-encoded text, so
// neither a template nor a code can do more than name a location.
//
// An empty, unreadable or unstorable answer is requested again, at most
// kMaxAttempts downloads per queued city in all; after that, an HTTP failure,
// a cancel or a non-200 answer the status is 4. Bodies larger than
// kMaxBodyBytes fail their request.
//
// Made on first use and kept until exit. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/log_line.h"
#include "foundation/string/bstring.h"
#include "services/http/http_client.h"
#include "services/store/store.h"
#include "services/weather/cities/city.h"
#include "services/weather/download/capped_memory_downloader.h"
#include "services/weather/download/test_control.h"
#include "services/weather/forecast/forecast_cache.h"

namespace Lumvik::Services::Weather {

enum DownloadStatus : std::int32_t {
  DownloadStatus_None = 0,
  DownloadStatus_Queued = 1,
  DownloadStatus_Downloading = 2,
  DownloadStatus_Downloaded = 3,
  DownloadStatus_Failed = 4,
};

class AccuWeatherDownloadThread {
 public:
  static constexpr const char16_t* kStatusKeyPrefix = u"Weather.DownloadStatus.";
  static constexpr const char16_t* kServerUrlOverride = u"Weather.ServerURLOverride";
  static constexpr int kMaxAttempts = 3;
  static constexpr std::size_t kMaxBodyBytes = 256 * 1024;

  static AccuWeatherDownloadThread& Instance();
  // The store key of a city's download status.
  static BString StatusKey(const BString& accuweatherCode);

  // The built-in location template ("%ls" takes the city's code).
  static BString BuiltInServerUrl();
  // `urlTemplate` with every "%ls" replaced by the percent-encoded code.
  static BString RequestLocation(const BString& urlTemplate, const BString& accuweatherCode);

  explicit AccuWeatherDownloadThread(HTTP::HTTPClientPtr client);
  AccuWeatherDownloadThread(const AccuWeatherDownloadThread&) = delete;
  AccuWeatherDownloadThread& operator=(const AccuWeatherDownloadThread&) = delete;

  void SetLog(LogPtr log) { m_log = std::move(log); }
  const LogPtr& GetLog() const { return m_log; }
  void SetStore(StorePtr store) { m_store = std::move(store); }
  const HTTP::HTTPClientPtr& GetHttpClient() const { return m_httpClient; }

  // Reads the location template; makes the forecast cache the first time.
  void Start();
  boost::intrusive_ptr<AccuWeatherForecastDatabase> GetForecastCache() const { return m_cache; }

  std::int32_t GetDownloadStatus(const cities::City& city);
  void SetDownloadStatus(const BString& accuweatherCode, std::int32_t value);

  // Starts a download unless one is queued or running for the city.
  void QueueDownload(const cities::City& city);
  // Cancels the downloads of the city (only those) and sets its status to 0.
  void CancelDownloads(const BString& accuweatherCode);

  void OnDownloadStatus(HTTP::RequestID id, HTTP::Status status);

 private:
  friend void testing::ResetDownloadService();

  struct Download {
    boost::intrusive_ptr<CappedMemoryDownloader> downloader;
    cities::City city;
    int attempt = 1;
  };

  void StartDownload(const cities::City& city, int attempt);
  void Retry(const Download& download);
  void OnCompleted(const Download& download);

  HTTP::HTTPClientPtr m_httpClient;
  StorePtr m_store;
  LogPtr m_log;
  boost::intrusive_ptr<AccuWeatherForecastDatabase> m_cache;
  BString m_serverUrl;
  std::map<HTTP::RequestID, Download> m_requests;
};

}  // namespace Lumvik::Services::Weather
