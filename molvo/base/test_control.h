// Test face of the engine's assertion reporter: the log of every report.
//
// Kept apart from the production face; the shell never calls it. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace molvo::testing {

// Every assertion report since the last clear, oldest first.
std::vector<std::string> AssertionLog();
void ClearAssertionLog();

// --- read by the engine itself ---
void RecordAssertion(std::string report);

}  // namespace molvo::testing
