// seed_forecasts: fills the forecast cache of a device root from forecast
// documents, as if they had just been downloaded, so a demo shows forecasts
// without a weather server.
//
//   seed_forecasts <device root> "<City>, <Country>.xml"...
//
// Each document is a forecast as the weather server sends it; its file name
// names the city in the root's cities.db. Every run stamps the forecasts with
// the current time, so the cache's five-day purge keeps them. Exit code 0 on
// success, 1 with the reason on stderr otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/device/device_path.h"
#include "platform/text/utf.h"
#include "services/time/time_value.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/forecast/forecast_cache.h"
#include "services/weather/forecast/forecast_parser.h"

namespace {

using Lumvik::Services::CitiesDatabase;
using Lumvik::Services::cities::City;

BString Text(const std::string& utf8) { return BString(text::Utf8ToUtf16(utf8).c_str()); }

// The city "<City>, <Country>" names: the first of that exact name among
// the country's cities whose name or state begins with it.
City FindCity(CitiesDatabase& cities, const std::string& name) {
  const std::size_t comma = name.rfind(", ");
  if (comma == std::string::npos) throw std::runtime_error("name the file \"<City>, <Country>.xml\": " + name);
  const BString cityName = Text(name.substr(0, comma));
  const auto found = cities.SearchCitiesInCountry(cityName, Text(name.substr(comma + 2)));
  for (std::int32_t i = 0; i < found->GetCount(); ++i) {
    if (found->GetItem(i)->cityName == cityName) return *found->GetItem(i);
  }
  throw std::runtime_error("no such city in cities.db: " + name);
}

void Seed(CitiesDatabase& cities, Lumvik::Services::Weather::AccuWeatherForecastDatabase& cache,
          const std::filesystem::path& document) {
  std::ifstream in(document, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + document.string());
  const auto forecast = Lumvik::Services::Weather::ForecastParser(nullptr).Parse(body.data());
  forecast->city = FindCity(cities, document.stem().string());
  forecast->lastUpdate = Lumvik::Services::Time::GetNow();
  cache.Store(*forecast);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: seed_forecasts <device root> \"<City>, <Country>.xml\"...\n");
    return 1;
  }
  try {
    device::SetRoot(argv[1]);
    CitiesDatabase cities;
    cities.OpenDatabase();
    Lumvik::Services::Weather::AccuWeatherForecastDatabase cache(nullptr);
    for (int i = 2; i < argc; ++i) Seed(cities, cache, argv[i]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "seed_forecasts: %s\n", error.what());
    return 1;
  }
  return 0;
}
