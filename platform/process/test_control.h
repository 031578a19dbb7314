// The test face of program launches: what was launched, oldest first.
//
// Kept apart from the production face; the shell never calls it.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace process::testing {

struct LaunchRecord {
  std::string program;                 // as given, UTF-8
  std::string commandLine;             // as given, UTF-8
  std::vector<std::string> arguments;  // split from the command line, or as given
  std::vector<std::string> argv;       // what was (or would have been) spawned; empty when unmapped
  bool spawned = false;                // a mapped command was started
  std::uint32_t creationFlags = 0;
};

std::vector<LaunchRecord> Launches();
void ClearLaunches();
// Clears the records and the program table.
void Reset();

}  // namespace process::testing
