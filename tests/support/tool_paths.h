// Where the build put the programs that tests run as second processes.
#pragma once

#include <string>

// The registry tool, lumvik-reg.
std::string RegistryToolPath();
