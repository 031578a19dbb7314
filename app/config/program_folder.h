// Locations of the page description resolved against the program's folder.
//
// A relative location becomes absolute against the running program file
// (calvane::URL::GetCurrentModuleUrl); an absolute one cannot be resolved
// that way and throws the location's own std::runtime_error. UI thread.
#pragma once

#include "foundation/url/url.h"

namespace Lumvik {

calvane::URL ResolveAgainstProgramFolder(const calvane::URL& relative);
// Relative locations resolved as above; any other location as written.
calvane::URL ResolveIfRelative(const calvane::URL& location);

}  // namespace Lumvik
