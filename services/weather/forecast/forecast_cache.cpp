/*
 * Keeps forecasts in two SQLite tables joined by cityId: one row of current conditions for a city,
 * and its points in numbered rows. The constructor opens the file and purges old rows, turning to
 * Rebuild when either step throws a database_error. Store writes and Load with LoadPoints reads by
 * column position, so their order must follow the two schema strings. Store and the purge both go
 * through Delete, which runs its own transaction on the shared connection and so must be finished
 * before another one begins.
 */
#include "services/weather/forecast/forecast_cache.h"

#include <system_error>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/device/device_path.h"
#include "services/time/time_value.h"
#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/database_error.h"
#include "services/weather/sqlite3x/reader.h"
#include "services/weather/sqlite3x/transaction.h"

namespace Lumvik::Services::Weather {

namespace {

// Five days in FILETIME units (100 ns).
constexpr std::int64_t kFiveDays = 4'320'000'000'000;
constexpr int kBusyTimeoutMilliseconds = 1000;

// The two schema statements, exactly as every version of the cache has run them.
constexpr const char16_t* kForecastsSchema =
    u"create table if not exists forecasts(                           cityId INTEGER PRIMARY KEY,         "
    u"                  downloadTime INTEGER NOT NULL,                           currentConditionIcon INTE"
    u"GER,                           currentCondition INTEGER,                           currentTemperatur"
    u"eC INTEGER,                           currentTemperatureF INTEGER                           );";
// A table that already exists is left as it is, so a column changed here reaches new files alone,
// while Store and LoadPoints would count columns the new way for old files too.
constexpr const char16_t* kPointsSchema =
    u"create table if not exists forecastPoints(                   cityId INTEGER NOT NULL,               "
    u"    type INTEGER NOT NULL,                   dayOfWeek TEXT,                   conditionIcon INTEGER"
    u" NOT NULL,                   condition TEXT,                   highC INTEGER,                   high"
    u"F INTEGER,                   lowC INTEGER,                   lowF INTEGER,                   windDir"
    u"ection INTEGER,                   windSpeedKPH INTEGER,                   windSpeedMPH INTEGER,     "
    u"              UVIndex INTEGER,                    sortOrder INTEGER                   );";

// The constructor calls this in its initializer list, outside its try block, so a path that cannot
// be mapped goes straight to the creator and no rebuild is attempted.
std::filesystem::path CacheFile() {
  const auto file = device::MapPath(AccuWeatherForecastDatabase::kDevicePath);
  if (!file) throw sqlite3x::database_error("unable to open database");
  return *file;
}

// The error_code overloads keep filesystem errors from escaping. Rebuild then goes on to Open,
// whose own error shows whether the file can be used.
void RemoveFile(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  // A journal left beside the old file must not be applied to the new one.
  std::filesystem::remove(std::filesystem::path(file) += "-journal", ignored);
}

}  // namespace

AccuWeatherForecastDatabase::AccuWeatherForecastDatabase(boost::intrusive_ptr<Log::IScopedLog> log)
    : m_log(std::move(log)), m_file(CacheFile()) {
  std::error_code ignored;  // a folder that cannot be made shows when opening
  std::filesystem::create_directories(m_file.parent_path(), ignored);
  try {
    // SQLite can put off reading the file until the first statement runs, so a damaged file may
    // show only in the schema statements or the purge. That is why both calls stand inside the
    // try.
    Open();
    PurgeOlderThanFiveDays();
  } catch (const sqlite3x::database_error& error) {
    Rebuild(error.what());
  }
}

void AccuWeatherForecastDatabase::Open() {
  m_connection.open(m_file.u16string().c_str());
  // Set before the schema statements, so that they too wait for a lock held elsewhere instead of
  // failing at once.
  m_connection.set_busy_timeout(kBusyTimeoutMilliseconds);
  m_connection.execute(kForecastsSchema);
  m_connection.execute(kPointsSchema);
}

void AccuWeatherForecastDatabase::PurgeOlderThanFiveDays() {
  const auto now = static_cast<std::int64_t>(Time::GetNow().GetFileTimeInt64());
  // The ids are gathered first and the reader is closed before the deletes: changing a table while
  // a SELECT is stepping through it leaves open which rows the SELECT still returns.
  std::vector<std::int64_t> old;
  {
    sqlite3x::command query(m_connection, u"SELECT cityId FROM forecasts WHERE downloadTime <= ?;");
    // With now at 10,000,000,000,000 the limit is 5,680,000,000,000; a row stored with exactly
    // that time is purged, one unit later it stays.
    query.bind(1, now - kFiveDays);
    sqlite3x::reader rows(query);
    while (rows.read()) old.push_back(rows.get_int64(0));
  }
  for (const std::int64_t cityId : old) Delete(cityId);
}

// Runs inside the constructor's catch block, so `reason`, which belongs to the caught exception,
// stays readable throughout.
void AccuWeatherForecastDatabase::Rebuild(const char* reason) {
  if (m_log && m_log->IsEnabled(3))
    *m_log->CreateStream(3) << u"ERROR FROM SQLITE WHILE ACCESSING FORECAST CACHE: " << reason;
  try {
    m_connection.close();
  } catch (const sqlite3x::database_error&) {
    // The handle stays; opening again replaces it.
  }
  // Comes after the close, so that the connection no longer holds the old file when Open creates
  // its replacement. A new file has no rows, hence no purge follows.
  RemoveFile(m_file);
  Open();
  if (m_log && m_log->IsEnabled(3))
    *m_log->CreateStream(3) << u"Deleted and reinitialized cache -- everything looks okay now.";
}

void AccuWeatherForecastDatabase::Store(const ForecastInfo& forecast) {
  const std::int64_t cityId = forecast.city.id;
  // cityId is the primary key, so inserting over an existing row would fail. Delete commits by
  // itself, which means a failed insert leaves the city without a forecast rather than with its
  // old one.
  Delete(cityId);

  sqlite3x::transaction inserting(m_connection);
  inserting.begin();
  {
    const CurrentConditions& current = forecast.currentConditions;
    sqlite3x::command insert(m_connection, u"INSERT INTO forecasts VALUES(?,?,?,?,?,?);");
    insert.bind(1, cityId);
    insert.bind(2, static_cast<std::int64_t>(forecast.lastUpdate.GetFileTimeInt64()));
    insert.bind(3, current.condition);
    insert.bind(4, current.conditionString);
    insert.bind(5, current.temperatureC);
    insert.bind(6, current.temperatureF);
    insert.execute();
  }
  sqlite3x::command insert(m_connection, u"INSERT INTO forecastPoints VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?);");
  std::int32_t sortOrder = 0;
  // One prepared statement serves the whole list; all 14 parameters are bound again for each
  // point, so nothing carries over from the point before.
  for (const ForecastPoint& point : forecast.forecast) {
    insert.bind(1, cityId);
    insert.bind(2, point.type);
    insert.bind(3, point.dayOfWeek);
    insert.bind(4, point.condition);
    insert.bind(5, point.conditionString);
    insert.bind(6, point.highC);
    insert.bind(7, point.highF);
    insert.bind(8, point.lowC);
    insert.bind(9, point.lowF);
    insert.bind(10, point.windDirection);
    insert.bind(11, point.windSpeedKPH);
    insert.bind(12, point.windSpeedMPH);
    insert.bind(13, point.UVIndex);
    // Numbers the points 0, 1, 2 and so on in list order. SQL promises no row order by itself, so
    // LoadPoints sorts by this column to get the list back.
    insert.bind(14, sortOrder++);
    insert.execute();
  }
  inserting.commit();
}

boost::intrusive_ptr<ForecastInfo> AccuWeatherForecastDatabase::Load(const cities::City& city) {
  std::uint32_t started = sysclock::GetTickCount();
  boost::intrusive_ptr<ForecastInfo> info;
  {
    sqlite3x::command query(m_connection, u"SELECT * FROM forecasts WHERE cityId = ? LIMIT 1;");
    query.bind(1, city.id);
    sqlite3x::reader row(query);
    if (!row.read()) {
      if (m_log && m_log->IsEnabled(0)) {
        *m_log->CreateStream(0) << u"Could not find forecase in database.  This is likely due to a clearcache or "
                                   u"deletion of the entry from the database";
      }
      return nullptr;
    }
    info = new ForecastInfo();
    info->city = city;
    // Result columns count from 0 while bind parameters count from 1: downloadTime was bound as 2
    // in Store and is read as 1 here. Column 0, the id, is skipped because the caller's city
    // supplies it.
    const std::int64_t downloadTime = row.get_int64(1);
    info->lastUpdate = Time::FromFileTime(winlocale::MakeFileTime(static_cast<std::uint64_t>(downloadTime)));
    info->currentConditions.condition = row.get_int(2);
    info->currentConditions.conditionString = row.get_string16(3);
    info->currentConditions.temperatureC = row.get_int(4);
    info->currentConditions.temperatureF = row.get_int(5);
  }
  if (m_log && m_log->IsEnabled(1)) *m_log->CreateStream(1) << u"First read: " << sysclock::GetTickCount() - started;

  started = sysclock::GetTickCount();
  LoadPoints(city, info->forecast);
  if (m_log && m_log->IsEnabled(1)) *m_log->CreateStream(1) << u"Second read: " << sysclock::GetTickCount() - started;
  return info;
}

void AccuWeatherForecastDatabase::LoadPoints(const cities::City& city, Forecast& points) {
  sqlite3x::command query(m_connection, u"SELECT * FROM forecastPoints WHERE cityId = ? ORDER BY sortOrder;");
  query.bind(1, city.id);
  sqlite3x::reader rows(query);
  while (rows.read()) {
    ForecastPoint& point = points.emplace_back();
    point.type = rows.get_int(1);
    point.dayOfWeek = rows.get_string16(2);
    point.condition = rows.get_int(3);
    point.conditionString = rows.get_string16(4);
    point.highC = rows.get_int(5);
    point.highF = rows.get_int(6);
    point.lowC = rows.get_int(7);
    point.lowF = rows.get_int(8);
    point.windDirection = rows.get_int(9);
    point.windSpeedKPH = rows.get_int(10);
    point.windSpeedMPH = rows.get_int(11);
    point.UVIndex = rows.get_int(12);
  }
}

// Both tables are cleared in one transaction, so points cannot remain without their forecast row.
// An id with no rows matches nothing and is no error, which lets Store call this for a new city.
void AccuWeatherForecastDatabase::Delete(std::int64_t cityId) {
  sqlite3x::transaction deleting(m_connection);
  deleting.begin();
  for (const char16_t* sql :
       {u"DELETE FROM forecasts WHERE cityId = ?;", u"DELETE FROM forecastPoints WHERE cityId = ?;"}) {
    sqlite3x::command remove(m_connection, sql);
    remove.bind(1, cityId);
    remove.execute();
  }
  deleting.commit();
}

std::int64_t AccuWeatherForecastDatabase::GetDownloadTime(const cities::City& city) {
  sqlite3x::command query(m_connection, u"SELECT downloadTime FROM forecasts WHERE cityId = ? LIMIT 1;");
  query.bind(1, city.id);
  return query.execute_int64().GetValue();
}

}  // namespace Lumvik::Services::Weather
