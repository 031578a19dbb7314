// Test face of the engine's base: the log of every assertion report, and a
// texture resize that fails on demand.
//
// Kept apart from the production face; the shell never calls it. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace molvo::testing {

// Every assertion report since the last clear, oldest first.
std::vector<std::string> AssertionLog();
void ClearAssertionLog();

// The next Image::ResizeForTexture (on any thread) fails.
void FailNextTextureResize();

// --- read by the engine itself ---
void RecordAssertion(std::string report);
bool TakeTextureResizeFailure();

}  // namespace molvo::testing
