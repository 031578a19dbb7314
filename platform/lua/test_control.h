// The test face of the Lua library layer: a shorter bound on script calls,
// so a test can stop a script that never ends without waiting the full bound.
//
// Kept apart from the production face; the shell never calls it. The setting
// is process-wide and thread-safe; it applies to calls that start afterwards.
#pragma once

#include <chrono>

namespace lualib::testing {

// The bound of calls from native code into scripts (kScriptCallBound by default).
void SetScriptCallBound(std::chrono::milliseconds bound);
// Back to kScriptCallBound.
void ResetScriptCallBound();

}  // namespace lualib::testing
