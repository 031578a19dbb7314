/*
 * Hands out the tool path that the build defines as LUMVIK_REG_TOOL.
 */
#include "tests/support/tool_paths.h"

std::string RegistryToolPath() { return LUMVIK_REG_TOOL; }
