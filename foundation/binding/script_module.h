// A script module of the shell: one record per bindings module (swig/<module>/
// exports it), gathered in the program's one module list and handed to launch.
//
// A module of scope Globals is opened into the globals of every Lua state the
// engine creates; a module of scope Preload is placed in `package.preload`
// under its name, so scripts load it with require(name).
//
// A module that runs a service while the shell runs has a start step and a
// stop step, each optional. Launch runs every start step once after the start
// movie is loaded, phase by phase (the stores it warms up, then the databases
// it opens, then the services that run in the background) and in list order
// within a phase; at shut-down the stop steps run in exactly the reverse
// order. Both receive the shell's context (app/launch/shell_context.h), whose
// objects outlive the stop step; what a start step makes is the module's own
// until its stop step releases it. Records are plain constants; modules open,
// start and stop on the UI thread.
#pragma once

#include "platform/lua/lua.h"

namespace Lumvik {

enum class ModuleScope { Globals, Preload };

struct ShellContext;
using ModuleStep = void (*)(const ShellContext& shell);

enum class StartPhase { WarmUpStores, OpenDatabases, RunServices };
inline constexpr StartPhase kStartPhases[] = {StartPhase::WarmUpStores, StartPhase::OpenDatabases,
                                              StartPhase::RunServices};

struct ScriptModule {
  const char* name;
  ModuleScope scope;
  lua_CFunction open;
  ModuleStep start = nullptr;
  ModuleStep stop = nullptr;
  StartPhase phase = StartPhase::RunServices;
};

// The loader of a module whose services are not built yet: a new empty table.
int OpenEmptyModule(lua_State* L);

constexpr ScriptModule EmptyScriptModule(const char* name) { return {name, ModuleScope::Preload, &OpenEmptyModule}; }

// package.preload[name] = loader, when the global "package" is a table with a
// table "preload"; otherwise nothing. The stack is left as it was.
void PreloadScriptModule(lua_State* L, const char* name, lua_CFunction loader);

}  // namespace Lumvik
