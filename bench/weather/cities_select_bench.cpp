// A city search by name prefix (sorted by id, limit 15, as the weather page's
// free-text search asks for it) through CitiesDatabase::Select against the
// same SQL run directly on the SQLite C interface, over the real cities.db
// (the world's cities from libgeonames).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "platform/debug/debug_output.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/locale_sql.h"
#include "services/weather/cities/shared_connection.h"

namespace {

constexpr const char16_t* kPrefix = u"Ber%";
constexpr const char* kRawSql = "SELECT id FROM cities WHERE cityName LIKE ? ORDER BY id LIMIT 15";

// The cities.db the build writes from libgeonames, opened as the shell opens it.
struct Database {
  Database() {
    auto connection = std::make_shared<sqlite3x::connection>();
    connection->open_readonly(LUMVIK_CITIES_DB);
    Lumvik::Services::cities::RegisterStripDiacritics(*connection);
    Lumvik::Services::cities::RegisterSortCollation(*connection);
    Lumvik::Services::cities::SetSharedConnection(std::move(connection), true);
  }
  ~Database() { Lumvik::Services::cities::SetSharedConnection(nullptr, false); }
};

sqlite3* Handle() {
  static Database database;
  return Lumvik::Services::cities::SharedConnection()->handle();
}

void Select_CitiesDatabase(benchmark::State& state) {
  Handle();
  debugout::DebugOutputCapture trace;  // Select traces its SQL
  Lumvik::Services::CitiesDatabase cities;
  Lumvik::Services::CitiesDatabase::WhereCondition byName;
  byName.SetCondition(BString(u"cityName"), Lumvik::database::Like, BString(kPrefix));
  Lumvik::Services::CitiesDatabase::SortBy byId;
  byId.SetField(u"id");
  Lumvik::Services::CitiesDatabase::Limit fifteen;
  fifteen.SetLimit(u"15");
  for (auto _ : state) {
    const auto result = cities.Select(&byName, &byId, &fifteen);
    if (result->GetCount() == 0) state.SkipWithError("no city matched");
    benchmark::DoNotOptimize(result);
    trace.Clear();
  }
}

void Select_RawSqlite(benchmark::State& state) {
  sqlite3* db = Handle();
  for (auto _ : state) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, kRawSql, -1, &query, nullptr);
    sqlite3_bind_text16(query, 1, kPrefix, -1, SQLITE_TRANSIENT);
    std::vector<std::int64_t> ids;
    while (sqlite3_step(query) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(query, 0));
    sqlite3_finalize(query);
    if (ids.empty()) state.SkipWithError("no city matched");
    benchmark::DoNotOptimize(ids);
  }
}

BENCHMARK(Select_CitiesDatabase)->Unit(benchmark::kMicrosecond);
BENCHMARK(Select_RawSqlite)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"city prefix search: CitiesDatabase::Select / raw sqlite3 (goal <= 1.5x)",
                                "Select_CitiesDatabase", "Select_RawSqlite"}});
}
