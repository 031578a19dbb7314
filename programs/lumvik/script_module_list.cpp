/*
 * Builds the list of script modules that main passes to RunShell, which hands it on to launch. The
 * first call to the accessor creates the list from the constants that the module headers supply,
 * and later calls return the same object. Callers get a const reference and share that one list.
 */
#include "programs/lumvik/script_module_list.h"

#include "swig/call_log_database/call_log_database_module.h"
#include "swig/camera_album/camera_album_module.h"
#include "swig/contacts_database/contacts_database_module.h"
#include "swig/core/core_module.h"
#include "swig/corval/corval_module.h"
#include "swig/favorites/favorites_module.h"
#include "swig/halvek_bootstrap/halvek_bootstrap_module.h"
#include "swig/io/io_module.h"
#include "swig/kinring_manager/kinring_manager_module.h"
#include "swig/launcher/launcher_module.h"
#include "swig/machine_status/machine_status_module.h"
#include "swig/messaging/messaging_module.h"
#include "swig/rss_reader/rss_reader_module.h"
#include "swig/shellnotifyicon/shellnotifyicon_module.h"
#include "swig/tune_deck/tune_deck_module.h"
#include "swig/weather/weather_module.h"

namespace Lumvik {

const ScriptModules& ShellScriptModules() {
  // The static initializer runs once, even if threads race to the first call. Because the list is
  // allocated with new and held by reference, no destructor runs for it at exit, so code that
  // still uses the modules during static destruction keeps a valid list.
  static const ScriptModules& modules = *new ScriptModules({
      Bindings::kCoreModule,
      Bindings::kIoModule,
      Bindings::kMachineStatusModule,
      Bindings::kMessagingModule,
      Bindings::kWeatherModule,
      Bindings::kContactsDatabaseModule,
      Bindings::kCallLogDatabaseModule,
      Bindings::kTuneDeckModule,
      Bindings::kCameraAlbumModule,
      Bindings::kCorvalModule,
      Bindings::kKinringManagerModule,
      Bindings::kFavoritesModule,
      Bindings::kLauncherModule,
      Bindings::kHalvekBootstrapModule,
      Bindings::kShellNotifyIconModule,
      Bindings::kRSSReaderModule,
  });
  return modules;
}

}  // namespace Lumvik
