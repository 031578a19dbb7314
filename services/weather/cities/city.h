// Lumvik::Services::CitiesDatabase::City: one row of the cities database as
// the weather pages show it. A plain value record, copied freely; the city
// queries never fill latitude and longitude. Scripts see it as "City", also
// as the items of the city list generators: a result holds its cities in
// shared ownership, so a script handed one holds a share of it (a copy is a
// new city, owned by whoever copies it).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"

namespace Lumvik::Services::cities {

struct City : std::enable_shared_from_this<City> {
  std::int64_t id = 0;
  BString cityName;
  BString state;
  BString country;
  BString accuweatherCode;
  BString latitude;
  BString longitude;
};

}  // namespace Lumvik::Services::cities

template <>
struct calvane::ScriptType<Lumvik::Services::cities::City> : calvane::ScriptTypeSlot<Lumvik::Services::cities::City> {};
