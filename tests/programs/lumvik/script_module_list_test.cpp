// The program's module list: the core module into the globals, then the
// fifteen service modules in registration order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/lumvik/script_module_list.h"

namespace {

// Walks the list without opening a Lua state: a Globals entry is checked on the spot, while the
// name of any other entry is collected for one comparison at the end.
TEST(ScriptModuleListTest, CoreThenTheFifteenServiceModulesInOrder) {
  std::vector<std::string> preloaded;
  int globals = 0;
  for (const Lumvik::ScriptModule& module : Lumvik::ShellScriptModules().All()) {
    ASSERT_NE(module.open, nullptr) << module.name;
    if (module.scope == Lumvik::ModuleScope::Globals) {
      EXPECT_EQ(std::string(module.name), "core");
      // If the core entry came after io_svc, one name would already be collected here and this
      // would fail.
      EXPECT_TRUE(preloaded.empty()) << "the core module comes first";
      ++globals;
    } else {
      preloaded.push_back(module.name);
    }
  }
  // The checks inside the Globals branch never run when no entry has that scope, so this count
  // catches a missing core module as well as a second one.
  EXPECT_EQ(globals, 1);
  const std::vector<std::string> expected = {"io_svc",
                                             "machine_status_svc",
                                             "messaging_svc",
                                             "weather_svc",
                                             "contacts_database_svc",
                                             "call_log_database_svc",
                                             "tune_deck_svc",
                                             "camera_album_svc",
                                             "corval_svc",
                                             "Kinring_manager_svc",
                                             "favorites_svc",
                                             "launcher_svc",
                                             "halvek_bootstrap_svc",
                                             "shellnotifyicon_svc",
                                             "RSSReader_svc"};
  // Vector equality covers length, order and exact spelling, so adding, renaming or moving a
  // service module means changing the expected names too.
  EXPECT_EQ(preloaded, expected);
}

}  // namespace
