// make_cities_db: writes the cities database the weather pages search, from
// the world cities of libgeonames.
//
//   make_cities_db <output file>
//
// The file gets the table cities (id, cityName, state, country,
// accuweatherCode, latitude, longitude) with one row per city, and the table
// countries (id, country) with one row per country in name order. A city's
// weather code is "LV" and its place in the geonames list, so codes stay the
// same for one geonames release. The file is written beside the output and
// renamed over it only when complete. Exit code 0 on success, 1 with the
// reason on stderr otherwise.
#include <geonames.h>
#include <sqlite3.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

struct Database {
  sqlite3* handle = nullptr;
  ~Database() { sqlite3_close_v2(handle); }
};

struct Statement {
  sqlite3_stmt* handle = nullptr;
  ~Statement() { sqlite3_finalize(handle); }
};

bool Fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "make_cities_db: %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
  return false;
}

constexpr const char* kSchema =
    "PRAGMA journal_mode=OFF;"
    "CREATE TABLE cities(id INTEGER PRIMARY KEY, cityName TEXT NOT NULL, state TEXT, country TEXT NOT NULL,"
    " accuweatherCode TEXT NOT NULL UNIQUE, latitude TEXT, longitude TEXT);"
    "CREATE TABLE countries(id INTEGER PRIMARY KEY, country TEXT NOT NULL UNIQUE);";

void BindText(sqlite3_stmt* statement, int index, const char* text) {
  sqlite3_bind_text(statement, index, text ? text : "", -1, SQLITE_TRANSIENT);
}

bool WriteCities(sqlite3* db, std::set<std::string>& countries) {
  Statement insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO cities VALUES(?,?,?,?,?,?,?);", -1, &insert.handle, nullptr) != SQLITE_OK)
    return Fail(db, "prepare cities");
  const int count = geonames_get_n_cities();
  for (int index = 0; index < count; ++index) {
    GeonamesCity* city = geonames_get_city(index);
    if (!city) continue;
    const std::string code = "LV" + std::to_string(index);
    const std::string latitude = std::to_string(geonames_city_get_latitude(city));
    const std::string longitude = std::to_string(geonames_city_get_longitude(city));
    const char* country = geonames_city_get_country(city);
    sqlite3_bind_int64(insert.handle, 1, index + 1);
    BindText(insert.handle, 2, geonames_city_get_name(city));
    BindText(insert.handle, 3, geonames_city_get_state(city));
    BindText(insert.handle, 4, country);
    BindText(insert.handle, 5, code.c_str());
    BindText(insert.handle, 6, latitude.c_str());
    BindText(insert.handle, 7, longitude.c_str());
    if (country && *country) countries.insert(country);
    geonames_city_free(city);
    if (sqlite3_step(insert.handle) != SQLITE_DONE) return Fail(db, "insert city");
    sqlite3_reset(insert.handle);
  }
  return true;
}

bool WriteCountries(sqlite3* db, const std::set<std::string>& countries) {
  Statement insert;
  if (sqlite3_prepare_v2(db, "INSERT INTO countries(country) VALUES(?);", -1, &insert.handle, nullptr) != SQLITE_OK)
    return Fail(db, "prepare countries");
  for (const std::string& country : countries) {
    BindText(insert.handle, 1, country.c_str());
    if (sqlite3_step(insert.handle) != SQLITE_DONE) return Fail(db, "insert country");
    sqlite3_reset(insert.handle);
  }
  return true;
}

bool Write(const std::string& file) {
  std::remove(file.c_str());
  Database db;
  if (sqlite3_open(file.c_str(), &db.handle) != SQLITE_OK) return Fail(db.handle, "open");
  if (sqlite3_exec(db.handle, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db.handle, "schema");
  if (sqlite3_exec(db.handle, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db.handle, "begin");
  std::set<std::string> countries;
  if (!WriteCities(db.handle, countries) || !WriteCountries(db.handle, countries)) return false;
  if (sqlite3_exec(db.handle, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) return Fail(db.handle, "commit");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_cities_db <output file>\n");
    return 1;
  }
  const std::string output = argv[1];
  const std::string partial = output + ".partial";
  if (!Write(partial)) {
    std::remove(partial.c_str());
    return 1;
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    std::perror("make_cities_db: rename");
    return 1;
  }
  return 0;
}
