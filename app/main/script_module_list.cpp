#include "app/main/script_module_list.h"

#include "swig/core/core_module.h"
#include "swig/weather/weather_module.h"

namespace Lumvik {

const ScriptModules& ShellScriptModules() {
  static const ScriptModules& modules = *new ScriptModules({
      Bindings::kCoreModule,
      EmptyScriptModule("io_svc"),
      EmptyScriptModule("machine_status_svc"),
      EmptyScriptModule("messaging_svc"),
      Bindings::kWeatherModule,
      EmptyScriptModule("contacts_database_svc"),
      EmptyScriptModule("call_log_database_svc"),
      EmptyScriptModule("tune_deck_svc"),
      EmptyScriptModule("camera_album_svc"),
      EmptyScriptModule("corval_svc"),
      EmptyScriptModule("Kinring_manager_svc"),
      EmptyScriptModule("favorites_svc"),
      EmptyScriptModule("launcher_svc"),
      EmptyScriptModule("halvek_bootstrap_svc"),
      EmptyScriptModule("shellnotifyicon_svc"),
      EmptyScriptModule("RSSReader_svc"),
  });
  return modules;
}

}  // namespace Lumvik
