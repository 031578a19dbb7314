// The "io_svc" script module: the task priority and encoder constants with
// their empty classes `TaskPriority` and `EncoderType`, and `FileOperation`
// (FindFile, DelDir, DelFile, Move, FileSize on device paths).
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "io_svc"; the classes are defined on the first call.
int OpenIo(lua_State* L);

inline constexpr ScriptModule kIoModule{"io_svc", ModuleScope::Preload, &OpenIo};

}  // namespace Lumvik::Bindings
