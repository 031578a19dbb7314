// The engine's test-control face: failures on demand, the Lua state options
// of new movies, the bound on script calls, and the log of assertion reports
// (base/test_control.h).
//
// Kept apart from the production face; the shell never calls it. Switches
// are process-wide and thread-safe; `Reset` puts everything back.
#pragma once

#include <chrono>

#include "molvo_base/test_control.h"
#include "platform/lua/state.h"

namespace molvo::testing {

// molvoInitialize answers false / molvoInitializeHashPaths answers 0 while set.
void SetInitializeFails(bool fails);
void SetInitializeHashPathsFails(bool fails);
// The next GLESStage::Initialize / Movie::Load fails (one shot each).
void FailNextStageInitialize();
void FailNextLoad();
// The options of the Lua states that movies create from now on.
void SetLuaStateOptions(const LuaStateOptions& options);
// A call into a script is stopped after `bound` instead of kScriptCallBound.
void SetScriptCallBound(std::chrono::milliseconds bound);

// All of the above back to their defaults.
void Reset();

// --- read by the engine itself ---
bool InitializeFails();
bool InitializeHashPathsFails();
bool TakeStageFailure();
bool TakeLoadFailure();
LuaStateOptions CurrentLuaStateOptions();

}  // namespace molvo::testing
