// A city search by name prefix (sorted by id, limit 15, as the weather page's
// free-text search asks for it) through CitiesDatabase::Select against the
// same SQL run directly on the SQLite C interface, over a cities table of
// world size (25,000 rows with generated names, accented ones among them).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "platform/debug/debug_output.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/locale_sql.h"
#include "services/weather/cities/shared_connection.h"

namespace {

constexpr int kCities = 25000;
constexpr const char16_t* kPrefix = u"Ber%";
constexpr const char* kRawSql = "SELECT id FROM cities WHERE cityName LIKE ? ORDER BY id LIMIT 15";

// Names from syllables, so that prefixes match a few rows each, as real ones do.
std::string CityName(int n) {
  static const char* const kSyllables[] = {"ber", "lin", "mo", "na", "zü", "rich", "pa", "ris", "é", "pi",
                                           "nal", "to", "ky", "o", "san", "ta", "fe", "ka", "ro", "lu"};
  std::string name;
  for (int i = 0; i < 3; ++i, n /= 20) name += kSyllables[n % 20];
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

struct Database {
  Database() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvik-cities-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    auto connection = std::make_shared<sqlite3x::connection>();
    connection->open((folder / "cities.db").u16string().c_str());
    connection->execute(
        u"create table cities(id INTEGER, cityName TEXT, state TEXT, country TEXT, accuweatherCode TEXT,"
        u" latitude TEXT, longitude TEXT);");
    sqlite3* db = connection->handle();
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into cities values(?, ?, 'ST', ?, ?, '0', '0');", -1, &insert, nullptr);
    for (int id = 1; id <= kCities; ++id) {
      const std::string name = CityName(id * 7919 % (20 * 20 * 20));
      const std::string country = "Country " + std::to_string(id % 200);
      const std::string code = "C" + std::to_string(id);
      sqlite3_bind_int64(insert, 1, id);
      sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, country.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    Lumvik::Services::cities::RegisterStripDiacritics(*connection);
    Lumvik::Services::cities::RegisterSortCollation(*connection);
    Lumvik::Services::cities::SetSharedConnection(std::move(connection), false);
  }
  ~Database() {
    Lumvik::Services::cities::SetSharedConnection(nullptr, false);
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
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
