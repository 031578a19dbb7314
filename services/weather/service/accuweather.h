// Lumvik::Services::Weather::AccuWeather: the weather service a page script
// creates to show forecasts.
//
// It answers forecasts from the forecast cache, decides whether a download is
// allowed, runs forecast requests with callbacks on top of the download
// service (AccuWeatherDownloadThread) and offers the city and country
// searches of the cities database it embeds (its letter and focus indexes are
// this object's own).
//
// BeginGetForecast calls back (failed, city):
//  - at once, before it returns, for a cached city (false) and, unless
//    forced, when downloads are not allowed (true);
//  - otherwise on a later UI message once the download ends: true when it
//    failed, false when it succeeded or another weather service cancelled it.
// A second request for a city this object already waits for is dropped
// without a callback. The City handed to a callback is the callback's own.
//
// CancelAllRequests ends this object's pending requests only: their
// downloads are cancelled, their cities' statuses go to 0 and their callbacks
// never run; a callback already posted for a finished download still runs.
// Destroying the object drops its requests and posted
// callbacks the same way but lets the downloads finish (they still fill the
// cache). UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/log_line.h"
#include "services/store/store.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/forecast/forecast_cache.h"
#include "services/weather/forecast/forecast_info.h"

namespace Lumvik::Services::Weather {

// (failed, city): the callback of one forecast request.
using ForecastCallback = std::function<void(bool, const cities::City&)>;

class AccuWeather {
 public:
  static constexpr std::int32_t kDefaultSearchLimit = 15;
  // The phone status value and its roaming bit.
  static constexpr const char16_t* kPhoneStateKey = u"System\\State\\Phone";
  static constexpr std::uint32_t kRoamingBit = 0x200;

  // Points the download service's logger, store and HTTP logger at this
  // object's and starts it.
  AccuWeather(LogPtr log, StorePtr store);
  AccuWeather(const AccuWeather&) = delete;
  AccuWeather& operator=(const AccuWeather&) = delete;
  virtual ~AccuWeather();

  void BeginGetForecast(const cities::City& city, bool force, ForecastCallback callback);
  // The cached forecast, or null.
  boost::intrusive_ptr<ForecastInfo> GetForecast(const cities::City& city);
  void ClearCache(const cities::City& city);
  void CancelAllRequests();

  // "Data.AutoDownloadOff" = 1: no; else "Data.DownloadWhenRoaming" = 1: yes; else when not roaming.
  bool DownloadAllowed();
  bool DownloadWhenRoaming();
  bool IsRoaming();

  // Cities whose name or country begins with `text`, by id, at most `limit` (digits).
  boost::intrusive_ptr<cities::QueryResult> SearchCities(const BString& text, std::int32_t limit);
  // The limit has no effect: a country's whole list is shown.
  boost::intrusive_ptr<cities::QueryResult> SearchCitiesInCountry(const BString& text, const BString& country,
                                                                  std::int32_t limit);
  boost::intrusive_ptr<cities::CountryQueryResult> SearchCountries(const BString& text);
  boost::intrusive_ptr<cities::CountryQueryResult> GetCountryList();
  cities::City GetCityFromCode(const BString& accuweatherCode);
  std::int32_t GetCountryLetterIndex(std::int32_t letter) const;
  std::int32_t GetCityLetterIndex(std::int32_t letter) const;
  std::int32_t GetFocusIndex() const;

 private:
  // One request waiting for its city's download; its handler watches the status key.
  struct Pending {
    AccuWeather* owner;
    ForecastCallback callback;
    cities::City city;
    void OnStatusChanged() { owner->DownloadForecastCallback(this); }
  };

  void DownloadForecastCallback(Pending* entry);
  void Disconnect(Pending& entry);
  void PostCallback(ForecastCallback callback, bool failed, cities::City city);

  std::list<std::unique_ptr<Pending>> m_pending;
  LogPtr m_log;
  CitiesDatabase m_cities;
  StorePtr m_store;
  boost::intrusive_ptr<AccuWeatherForecastDatabase> m_cache;
  std::int32_t m_postingId;
};

}  // namespace Lumvik::Services::Weather
