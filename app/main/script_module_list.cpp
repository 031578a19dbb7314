/*
 * Builds the one list of script modules that main passes to RunShell. Entries made from a
 * binding's module constant stand next to entries made by EmptyScriptModule, which get nothing but
 * a name.
 */
#include "app/main/script_module_list.h"

#include "swig/call_log_database/call_log_database_module.h"
#include "swig/core/core_module.h"
#include "swig/corval/corval_module.h"
#include "swig/favorites/favorites_module.h"
#include "swig/halvek_bootstrap/halvek_bootstrap_module.h"
#include "swig/kinring/kinring_module.h"
#include "swig/music/music_module.h"
#include "swig/rss/rss_module.h"
#include "swig/weather/weather_module.h"

namespace Lumvik {

const ScriptModules& ShellScriptModules() {
  // Built on the first call and then shared by later ones. The list is allocated with new and
  // never deleted, so no destructor at exit can take it from code that still holds the reference.
  static const ScriptModules& modules = *new ScriptModules({
      Bindings::kCoreModule,
      EmptyScriptModule("io_svc"),
      EmptyScriptModule("machine_status_svc"),
      EmptyScriptModule("messaging_svc"),
      Bindings::kWeatherModule,
      EmptyScriptModule("contacts_database_svc"),
      Bindings::kCallLogDatabaseModule,
      Bindings::kTuneDeckModule,
      EmptyScriptModule("camera_album_svc"),
      Bindings::kCorvalModule,
      Bindings::kKinringManagerModule,
      Bindings::kFavoritesModule,
      EmptyScriptModule("launcher_svc"),
      Bindings::kHalvekBootstrapModule,
      EmptyScriptModule("shellnotifyicon_svc"),
      Bindings::kRSSReaderModule,
  });
  return modules;
}

}  // namespace Lumvik
