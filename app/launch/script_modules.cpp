#include "app/launch/script_modules.h"

namespace Lumvik {

namespace {
CoreModuleOpener coreModuleOpener = nullptr;
}  // namespace

int LoadEmptyModule(lua_State* L) {
  lua_newtable(L);
  return 1;
}

const std::array<ServiceModule, 15>& ServiceModules() {
  static const std::array<ServiceModule, 15> modules = {{
      {"io_svc", LoadEmptyModule},
      {"machine_status_svc", LoadEmptyModule},
      {"messaging_svc", LoadEmptyModule},
      {"weather_svc", LoadEmptyModule},
      {"contacts_database_svc", LoadEmptyModule},
      {"call_log_database_svc", LoadEmptyModule},
      {"tune_deck_svc", LoadEmptyModule},
      {"camera_album_svc", LoadEmptyModule},
      {"corval_svc", LoadEmptyModule},
      {"Kinring_manager_svc", LoadEmptyModule},
      {"favorites_svc", LoadEmptyModule},
      {"launcher_svc", LoadEmptyModule},
      {"halvek_bootstrap_svc", LoadEmptyModule},
      {"shellnotifyicon_svc", LoadEmptyModule},
      {"RSSReader_svc", LoadEmptyModule},
  }};
  return modules;
}

void SetCoreModuleOpener(CoreModuleOpener opener) { coreModuleOpener = opener; }

void PreloadScriptModule(lua_State* L, const char* name, lua_CFunction loader) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "preload");
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, loader);
    lua_setfield(L, -2, name);
  }
  lua_pop(L, 2);
}

void RegisterScriptModules(lua_State* L) {
  if (coreModuleOpener) coreModuleOpener(L);
  for (const ServiceModule& module : ServiceModules()) PreloadScriptModule(L, module.name, module.loader);
}

}  // namespace Lumvik
