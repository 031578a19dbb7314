// The "io_svc" script module: the task priority and encoder constants with
// their empty classes `TaskPriority` and `EncoderType`; the tasks
// `AsyncTask`, `AsyncImageLoader` (pictures decoded by the image loader
// pool) and `AsyncImageFactoryLoader` (scaled re-encoding), whose OnComplete
// fires on the UI thread; `FileOperation` (FindFile, DelDir, DelFile, Move,
// FileSize on device paths) and `out_param_bool`.
//
// A script holds one reference to each loader it constructs, and a handler
// one to the task it receives; a running task holds its own until its
// completion. A loader's `Image` keeps its loader alive while a script keeps it.
//
// Its start step starts the image loader pool's threads, which serve loads
// queued before it too; its stop step ends them.
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "io_svc"; the classes are defined on the first call.
int OpenIo(lua_State* L);

void StartImageLoaderPool(const ShellContext& shell);
void StopImageLoaderPool(const ShellContext& shell);

inline constexpr ScriptModule kIoModule{"io_svc", ModuleScope::Preload, &OpenIo, &StartImageLoaderPool,
                                        &StopImageLoaderPool};

}  // namespace Lumvik::Bindings
