// The files of the weather tests: a small cities database next to the
// program of a device root, and a forecast document as the server sends it.
#pragma once

#include <filesystem>
#include <string>

#include "services/weather/sqlite3x/connection.h"

namespace lumvik_test {

// "<root>/Windows/qor/databases/cities.db", where the shell finds it.
inline std::filesystem::path CitiesFile(const std::filesystem::path& root) {
  return root / "Windows" / "qor" / "databases" / "cities.db";
}

// Seven cities in two countries, with or without a countries table.
// Switzerland's cities are not in id order, so a country row by an arbitrary
// city id would not be its highest one.
inline void WriteCitiesFile(const std::filesystem::path& root, bool withCountries) {
  std::filesystem::create_directories(CitiesFile(root).parent_path());
  std::filesystem::remove(CitiesFile(root));
  sqlite3x::connection file;
  file.open(CitiesFile(root).u16string().c_str());
  file.execute(
      u"create table cities(id INTEGER PRIMARY KEY, cityName TEXT, state TEXT, country TEXT, accuweatherCode TEXT,"
      u" latitude TEXT, longitude TEXT);");
  file.execute(
      u"insert into cities values (1, 'Zürich', 'ZH', 'Switzerland', 'LV1', '', ''),"
      u" (2, 'Zug', 'ZG', 'Switzerland', 'LV2', '', ''), (3, 'Bern', 'BE', 'Switzerland', 'LV3', '', ''),"
      u" (4, 'Basel', 'BS', 'Switzerland', 'LV4', '', ''), (5, 'Paris', 'IDF', 'France', 'LV5', '', ''),"
      u" (6, 'Lyon', 'ARA', 'France', 'LV6', '', ''), (8, 'Aarau', 'AG', 'Switzerland', 'LV8', '', '');");
  if (withCountries) {
    file.execute(u"create table countries(id INTEGER PRIMARY KEY, country TEXT);");
    file.execute(u"insert into countries values (1, 'France'), (2, 'Switzerland');");
  }
}

// Current conditions and two days.
inline const std::string kForecastDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><weather>"
    "<current><temp c=\"21\" f=\"70\"/><condition icon=\"3\">Partly Sunny</condition></current><forecast>"
    "<day><date>12/17/2026</date><name>Today</name><condition icon=\"1\">Sunny</condition><low c=\"12\" f=\"54\"/>"
    "<high c=\"23\" f=\"73\"/><winddir direction=\"NNW\"/><windspd kph=\"10\" mph=\"6\"/><uvi>5</uvi></day>"
    "<day><date>12/18/2026</date><name>Fri</name><condition icon=\"18\">Rain</condition><low c=\"9\" f=\"48\"/>"
    "<high c=\"14\" f=\"57\"/><winddir direction=\"SW\"/></day>"
    "</forecast></weather>";

}  // namespace lumvik_test
