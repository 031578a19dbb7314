// The script module "weather_svc": the weather service, city and country
// searches, the forecast records and the list generators of cities, loaded
// by page scripts with require("weather_svc").
//
// Its start step opens the cities database once, as the shell starts; a
// missing or unreadable file is logged ("Weather", level 3) and the shell
// carries on, its city searches then failing with "database is not open".
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The module's loader: a new module table.
int OpenWeather(lua_State* L);
// The start step; the cities database then stays open until the process ends.
void OpenCitiesDatabase(const ShellContext& shell);

inline constexpr ScriptModule kWeatherModule{.name = "weather_svc",
                                             .scope = ModuleScope::Preload,
                                             .open = &OpenWeather,
                                             .start = &OpenCitiesDatabase,
                                             .phase = StartPhase::OpenDatabases};

}  // namespace Lumvik::Bindings
