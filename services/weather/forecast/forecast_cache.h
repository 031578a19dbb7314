// Lumvik::Services::Weather::AccuWeatherForecastDatabase: the forecast cache,
// the last downloaded forecast of every city in the SQLite file
// "\Application Data\Qor\databases\forecast_cache.db" under the device root.
//
// Construction creates the folder, opens the file (busy timeout 1000 ms),
// creates the two tables when missing and purges forecasts downloaded five
// days or more before now (the system clock's local time). A file that SQLite
// cannot use there is logged, deleted and rebuilt empty; only a failure of
// the rebuilt file leaves the constructor (sqlite3x::database_error).
//
// A forecast is stored whole: Store first deletes the city's rows (one
// transaction), then inserts the forecast and its points in a second one, so
// a failure never leaves part of a forecast. Dates of points and every City
// field but the id are not stored: Load gives empty dates and the City it is
// given. Errors of Store, Load, Delete and GetDownloadTime propagate.
//
// Counted (interlocked; deleted at 0 through the virtual destructor), held by
// boost::intrusive_ptr. UI thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/intrusive.h"
#include "services/weather/cities/city.h"
#include "services/weather/forecast/forecast_info.h"
#include "services/weather/sqlite3x/connection.h"

namespace Lumvik::Services::Weather {

class AccuWeatherForecastDatabase : public IntrusiveCounted {
 public:
  // The cache file's device path.
  static constexpr const char16_t* kDevicePath = u"\\Application Data\\Qor\\databases\\forecast_cache.db";

  // `log` is the logger "AccuWeatherForecastDatabase" of the creator.
  explicit AccuWeatherForecastDatabase(boost::intrusive_ptr<Log::IScopedLog> log);
  AccuWeatherForecastDatabase(const AccuWeatherForecastDatabase&) = delete;
  AccuWeatherForecastDatabase& operator=(const AccuWeatherForecastDatabase&) = delete;

  // Replaces the cached forecast of forecast.city.id.
  void Store(const ForecastInfo& forecast);
  // A new forecast, or null when the city has none cached.
  boost::intrusive_ptr<ForecastInfo> Load(const cities::City& city);
  void Delete(std::int64_t cityId);
  // The stored download time (a local FILETIME value), or 0 when none; above 0 means cached.
  std::int64_t GetDownloadTime(const cities::City& city);

 private:
  friend void intrusive_ptr_add_ref(AccuWeatherForecastDatabase* cache) noexcept { IntrusiveAddRef(cache); }
  friend void intrusive_ptr_release(AccuWeatherForecastDatabase* cache) noexcept { IntrusiveRelease(cache); }

  void Open();
  void PurgeOlderThanFiveDays();
  void Rebuild(const char* reason);
  void LoadPoints(const cities::City& city, Forecast& points);

  boost::intrusive_ptr<Log::IScopedLog> m_log;
  sqlite3x::connection m_connection;
  std::filesystem::path m_file;
};

}  // namespace Lumvik::Services::Weather
