// The program's one list of script modules: the core module, opened into the
// globals, then the fifteen service modules in their registration order.
// A service whose bindings are not built yet loads as an empty module.
// The list lives until the process ends.
#pragma once

#include "app/launch/script_modules.h"

namespace Lumvik {

const ScriptModules& ShellScriptModules();

}  // namespace Lumvik
