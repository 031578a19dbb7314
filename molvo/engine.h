// Starting and stopping the engine library.
//
// molvoInitialize installs the engine's script push (script_face.h) and
// must succeed before movies are made; molvoInitializeHashPaths records the
// folder of the engine's resource files; molvoDeinitialize drops the
// resource cache and the push. Failures can be switched on for tests
// (test_control.h). UI thread.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"

// False ends start-up.
bool molvoInitialize();
// 0 ends start-up (also for an empty folder); 1 otherwise.
std::int32_t molvoInitializeHashPaths(const char16_t* folder);
void molvoDeinitialize();

namespace molvo {
bool IsInitialized();
// The folder given to molvoInitializeHashPaths; empty before.
BString GetHashPathsFolder();
}  // namespace molvo
