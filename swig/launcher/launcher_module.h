// The "launcher_svc" script module: the launcher for page scripts.
// `ProgramManager_Instance()` and its five siblings give the process-wide
// managers of the six kinds of launch item; `GetLaunchItems` rebuilds a
// kind's list and hands it out as a counted collection that the kind's
// `...LibraryGenerator` shows in a list; the items (`ProgramItem`,
// `ProgramFolderItem`, `LumvikItem`, ...) give their names and icons and
// start with `Launch`; a script holds a share of each item it gets, so a kept
// item outlives the list's next rebuild. `AsyncIconLoader` fetches a file's shell icon off
// the UI thread; `PlayerController_Instance()` is the small music remote
// with its `registryvalue_*` members. `ProgramItem_GetActiveIndex` and
// `ProgramItem_SetActiveIndex` keep the program list's active index.
//
// Its start step hands the launcher's page reader the shell's main movie
// (for the pages' preview libraries) and the module the preview movies load,
// and starts the icon thread that AsyncIconLoader uses; its stop step ends
// that thread.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "launcher_svc"; the classes are defined on the first call.
int OpenLauncher(lua_State* L);

// Points the page reader at the shell's main movie and starts the icon thread.
void StartLauncher(const ShellContext& shell);
void StopLauncher(const ShellContext& shell);

inline constexpr ScriptModule kLauncherModule{"launcher_svc", ModuleScope::Preload, &OpenLauncher, &StartLauncher,
                                              &StopLauncher};

}  // namespace Lumvik::Bindings
