// Test face of the shell-library stand-in (never called by the system
// itself). Thread-safe.
#pragma once

#include <cstdint>

namespace shell::testing {

// What GetVisibilityFlag answers from now on; 0 is the production answer.
void SetVisibilityFlag(std::int32_t flag);

}  // namespace shell::testing
