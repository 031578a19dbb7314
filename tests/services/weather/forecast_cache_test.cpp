/*
 * Exercises the forecast cache on its real file: storing and loading, replacing, deleting, purging
 * by age, recovering from a damaged file and failing halfway through a store. Constructing the
 * cache creates the file if needed and purges old forecasts, so the tests open a new cache
 * whenever they want that work done again. Time comes from a manual clock, which also stamps the
 * forecasts. Row counts are read over a separate connection and so do not rely on the cache's own
 * view.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock/clock.h"
#include "platform/locale/system_time.h"
#include "platform/text/utf.h"
#include "services/weather/forecast/forecast_cache.h"
#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/database_error.h"
#include "tests/support/device_root.h"
#include "tests/support/recording_log.h"

namespace {

using Lumvik::Services::Time;
using Lumvik::Services::cities::City;
using Lumvik::Services::Weather::AccuWeatherForecastDatabase;
using Lumvik::Services::Weather::ForecastInfo;
using Lumvik::Services::Weather::ForecastPoint;

// This is 8589934595; cut to 32 bits it would be 3.
constexpr std::int64_t kCityId = (std::int64_t{1} << 33) + 3;
constexpr auto kFiveDays = std::chrono::hours(24 * 5);

class ForecastCacheTest : public lumvik_test::DeviceRootTest {
 protected:
  // Each call runs the constructor anew on the same file, including its purge and its repair of a
  // damaged file.
  boost::intrusive_ptr<AccuWeatherForecastDatabase> OpenCache() {
    return new AccuWeatherForecastDatabase(log_.Logger(u"AccuWeatherForecastDatabase"));
  }
  std::filesystem::path CacheFile() const { return root_ / "Application Data/Qor/databases/forecast_cache.db"; }

  static City Berlin() {
    City city;
    city.id = kCityId;
    city.cityName = u"Berlin";
    city.accuweatherCode = u"DE123";
    return city;
  }

  // The fixed numbers all differ (18, 50, -2, 28, 15, 20, 12, 3), so two columns swapped between
  // storing and loading would show. The date is filled in so that its absence after loading means
  // something.
  static ForecastPoint Point(std::int32_t type, const char16_t* dayOfWeek, std::int32_t highC) {
    ForecastPoint point;
    point.date = u"5/6/2009";
    point.type = type;
    point.dayOfWeek = dayOfWeek;
    point.condition = 18;
    point.conditionString = u"Rain";
    point.highC = highC;
    point.highF = 50;
    point.lowC = -2;
    point.lowF = 28;
    point.windDirection = 15;
    point.windSpeedKPH = 20;
    point.windSpeedMPH = 12;
    point.UVIndex = 3;
    return point;
  }

  static boost::intrusive_ptr<ForecastInfo> Forecast(std::vector<ForecastPoint> points) {
    boost::intrusive_ptr<ForecastInfo> info(new ForecastInfo());
    // Stamped by the manual clock, so advancing that clock is what ages a stored forecast.
    info->lastUpdate = Time::GetNow();
    info->city = Berlin();
    info->currentConditions.condition = 7;
    info->currentConditions.conditionString = u"Cloudy";
    info->currentConditions.temperatureC = -4;
    info->currentConditions.temperatureF = 25;
    info->forecast = std::move(points);
    return info;
  }

  // Opens its own connection to the file, which sees committed rows and nothing from an unfinished
  // transaction.
  std::int64_t Count(const char16_t* sql) {
    sqlite3x::connection direct;
    direct.open(CacheFile().u16string().c_str());
    return sqlite3x::command(direct, sql).execute_int64().GetValue();
  }

  sysclock::ManualClock clock_;
  lumvik_test::RecordingLog log_;
};

TEST_F(ForecastCacheTest, AStoredForecastLoadsBackWithoutDatesAndWithTheGivenCity) {
  auto cache = OpenCache();
  EXPECT_TRUE(std::filesystem::exists(CacheFile())) << "the folders are created";
  EXPECT_EQ(cache->Load(Berlin()), nullptr);
  EXPECT_EQ(cache->GetDownloadTime(Berlin()), 0);

  // The high temperatures 5, 1, 7 are neither rising nor falling, so loading the points in sorted
  // instead of stored order would be noticed.
  const auto stored = Forecast({Point(1, u"", 5), Point(2, u"", 1), Point(3, u"Wednesday", 7)});
  cache->Store(*stored);
  City asked = Berlin();
  // Same id but a different name: the loaded forecast must carry the city passed to Load, not one
  // rebuilt from the stored data.
  asked.cityName = u"Berlin (asked)";
  const auto loaded = cache->Load(asked);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->city.cityName == u"Berlin (asked)");
  EXPECT_EQ(loaded->lastUpdate.GetFileTimeInt64(), stored->lastUpdate.GetFileTimeInt64());
  EXPECT_EQ(cache->GetDownloadTime(Berlin()), static_cast<std::int64_t>(stored->lastUpdate.GetFileTimeInt64()));
  EXPECT_EQ(loaded->currentConditions.condition, 7);
  EXPECT_TRUE(loaded->currentConditions.conditionString == u"Cloudy");
  EXPECT_EQ(loaded->currentConditions.temperatureC, -4);
  EXPECT_EQ(loaded->currentConditions.temperatureF, 25);
  ASSERT_EQ(loaded->forecast.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ForecastPoint& want = stored->forecast[i];
    const ForecastPoint& got = loaded->forecast[i];
    // The date was set before storing, yet it comes back empty because the cache does not keep it.
    EXPECT_EQ(got.date.length(), 0);
    EXPECT_EQ(got.type, want.type);
    EXPECT_TRUE(got.dayOfWeek == want.dayOfWeek);
    EXPECT_EQ(got.highC, want.highC) << "stored order";
    EXPECT_EQ(std::tie(got.condition, got.highF, got.lowC, got.lowF, got.windDirection, got.windSpeedKPH,
                       got.windSpeedMPH, got.UVIndex),
              std::tie(want.condition, want.highF, want.lowC, want.lowF, want.windDirection, want.windSpeedKPH,
                       want.windSpeedMPH, want.UVIndex));
    EXPECT_TRUE(got.conditionString == u"Rain");
  }

  // A second store for the same city replaces the first: one forecast row remains, and its single
  // point is Friday.
  cache->Store(*Forecast({Point(3, u"Friday", 9)}));
  EXPECT_EQ(Count(u"select count(*) from forecasts;"), 1);
  const auto replaced = cache->Load(Berlin());
  ASSERT_EQ(replaced->forecast.size(), 1u);
  EXPECT_TRUE(replaced->forecast[0].dayOfWeek == u"Friday");

  cache->Delete(kCityId);
  EXPECT_EQ(cache->Load(Berlin()), nullptr);
  // Delete is given just the city id and must take the forecast's points along, or they would stay
  // behind without a parent row.
  EXPECT_EQ(Count(u"select count(*) from forecastPoints;"), 0);
}

TEST_F(ForecastCacheTest, ConstructionPurgesForecastsFiveDaysOldOrOlder) {
  {
    // The inner scope closes this cache before the clock moves, since the purge happens when a
    // cache is constructed.
    auto cache = OpenCache();
    cache->Store(*Forecast({Point(1, u"", 5)}));
  }
  clock_.Advance(kFiveDays - std::chrono::milliseconds(1));
  EXPECT_GT(OpenCache()->GetDownloadTime(Berlin()), 0) << "a millisecond short of five days stays";
  // Adds the missing millisecond, making the age exactly 120 hours. The limit is inclusive, so
  // this is the first moment at which the forecast goes.
  clock_.Advance(std::chrono::milliseconds(1));
  auto cache = OpenCache();
  EXPECT_EQ(cache->GetDownloadTime(Berlin()), 0) << "exactly five days is purged";
  EXPECT_EQ(Count(u"select count(*) from forecastPoints;"), 0);
}

TEST_F(ForecastCacheTest, AFileThatIsNoDatabaseIsReplacedAndLogged) {
  std::filesystem::create_directories(CacheFile().parent_path());
  // These bytes lack the SQLite header, so SQLite reports that the file is not a database. The
  // temporary stream closes at the end of the statement, which puts the bytes in the file before
  // the cache opens it.
  std::ofstream(CacheFile(), std::ios::binary) << std::string(4096, 'x');
  auto cache = OpenCache();
  EXPECT_TRUE(log_.Has(
      "3|AccuWeatherForecastDatabase|ERROR FROM SQLITE WHILE ACCESSING FORECAST CACHE: file is not a database"));
  EXPECT_TRUE(log_.Has("3|AccuWeatherForecastDatabase|Deleted and reinitialized cache -- everything looks okay now."));
  // The log lines alone do not prove the repair; a full store and load shows that the recreated
  // tables work.
  cache->Store(*Forecast({Point(1, u"", 5)}));
  EXPECT_NE(cache->Load(Berlin()), nullptr);
}

TEST_F(ForecastCacheTest, AFailingInsertLeavesNoPartOfTheForecast) {
  // Creates the tables, which the trigger below needs, and leaves an earlier forecast for the
  // failing store to replace.
  OpenCache()->Store(*Forecast({Point(1, u"", 5)}));
  {
    sqlite3x::connection direct;
    direct.open(CacheFile().u16string().c_str());
    // A trigger is saved in the database file, so it also acts on the cache's own connection.
    // Counting from 0, sortOrder 2 is the third point, so two points are already inserted when it
    // fires. Its abort undoes just the current statement; removing the earlier inserts is up to
    // the cache.
    direct.execute(
        u"create trigger fail_third before insert on forecastPoints when new.sortOrder = 2"
        u" begin select raise(abort, 'injected'); end;");
  }
  auto cache = OpenCache();
  try {
    cache->Store(*Forecast({Point(1, u"", 5), Point(2, u"", 1), Point(3, u"Friday", 7)}));
    // Without this a swallowed error would go unnoticed, because the counts below would still be
    // checked and might pass.
    FAIL() << "the injected failure did not surface";
  } catch (const sqlite3x::database_error& error) {
    EXPECT_STREQ(error.what(), "injected");
  }
  // The earlier forecast was deleted first; none of the new one stays.
  EXPECT_EQ(Count(u"select count(*) from forecastPoints;"), 0);
  // The old forecast does not come back with the undone insert, so after a failed store the city
  // has no cached forecast at all.
  EXPECT_EQ(Count(u"select count(*) from forecasts;"), 0);
  EXPECT_EQ(cache->Load(Berlin()), nullptr);
}

}  // namespace
