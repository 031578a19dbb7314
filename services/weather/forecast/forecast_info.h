// The forecast records: what the weather server sends for one city, what the
// forecast cache keeps and what scripts read.
//
// ForecastInfo is counted (interlocked, deleted through its virtual
// destructor at 0) and held by boost::intrusive_ptr; CurrentConditions and
// ForecastPoint are plain values. Numbers a document leaves out are 0. The
// enumerations carry the server's values: Condition numbers are the server's
// icons (9, 10, 27 and 28 have no name); the reader stores whatever number a
// document carries. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/script/intrusive.h"
#include "foundation/string/bstring.h"
#include "services/time/time_value.h"
#include "services/weather/cities/city.h"

namespace Lumvik::Services::Weather {

enum ForecastType : std::int32_t { Current = 0, Day = 1, Night = 2, TwentyFourHour = 3 };

enum CompassDirection : std::int32_t {
  North = 0,
  East = 1,
  South = 2,
  West = 3,
  NorthEast = 4,
  SouthEast = 5,
  SouthWest = 6,
  NorthWest = 7,
  NorthNorthEast = 8,
  EastNorthEast = 9,
  EastSouthEast = 10,
  SouthSouthEast = 11,
  SouthSouthWest = 12,
  WestSouthWest = 13,
  WestNorthWest = 14,
  NorthNorthWest = 15,
};

enum Condition : std::int32_t {
  Sunny = 1,
  MostlySunny = 2,
  PartlySunny = 3,
  IntermittentClouds = 4,
  HazySunshine = 5,
  MostlyCloudy = 6,
  Cloudy = 7,
  Dreary = 8,
  Fog = 11,
  Showers = 12,
  MostlyCloudyWithShowers = 13,
  PartlySunnyWithShowers = 14,
  Thunderstorms = 15,
  MostlyCloudyWithThunderShowers = 16,
  PartlyCloudyWithThunderShowers = 17,
  Rain = 18,
  Flurries = 19,
  MostlyCloudyWithFlurries = 20,
  PartlySunnyWithFlurries = 21,
  Snow = 22,
  MostlyCloudyWithSnow = 23,
  Ice = 24,
  Sleet = 25,
  FreezingRain = 26,
  RainAndSnow = 29,
  Hot = 30,
  Cold = 31,
  Windy = 32,
  NightClear = 33,
  NightMostlyClear = 34,
  NightPartlyCloudy = 35,
  NightIntermittentClouds = 36,
  NightHazy = 37,
  NightMostlyCloudy = 38,
  NightPartlyCloudyWithShowers = 39,
  NightMostlyCloudyWithShowers = 40,
  NightPartlyCloudyWithThunderShowers = 41,
  NightMostlyCloudyWithThunderShowers = 42,
  NightMostlyCloudyWithFlurries = 43,
  NightMostlyCloudyWithMoreFlurries = 44,
};

struct CurrentConditions {
  std::int32_t condition = 0;
  BString conditionString;
  std::int32_t temperatureC = 0;
  std::int32_t temperatureF = 0;
};

struct ForecastPoint {
  BString date;           // the date text as sent; empty when read from the cache
  std::int32_t type = 0;  // ForecastType
  BString dayOfWeek;
  std::int32_t condition = 0;
  BString conditionString;
  std::int32_t highC = 0;
  std::int32_t highF = 0;
  std::int32_t lowC = 0;
  std::int32_t lowF = 0;
  std::int32_t windDirection = 0;  // CompassDirection
  std::int32_t windSpeedKPH = 0;
  std::int32_t windSpeedMPH = 0;
  std::int32_t UVIndex = 0;
};

using Forecast = std::vector<ForecastPoint>;

class ForecastInfo : public IntrusiveCounted {
 public:
  Time lastUpdate;  // invalid (all zero) until set
  cities::City city;
  CurrentConditions currentConditions;
  Forecast forecast;

 private:
  friend void intrusive_ptr_add_ref(ForecastInfo* info) noexcept { IntrusiveAddRef(info); }
  friend void intrusive_ptr_release(ForecastInfo* info) noexcept { IntrusiveRelease(info); }
};

}  // namespace Lumvik::Services::Weather
