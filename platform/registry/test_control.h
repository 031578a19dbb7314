// Test-control face of the registry (never called by the system itself).
#pragma once

#include <cstdint>
#include <filesystem>

namespace winreg::testing {

// Closes the database with every handle and notification, so that the next
// call opens the database of the current device root afresh. No other
// registry call may run meanwhile.
void Reopen();

// The number of production calls made in this process so far.
std::uint64_t CallCount();

// The database file of the current device root.
std::filesystem::path DatabaseFile();

}  // namespace winreg::testing
