/*
 * Makes relative locations absolute against the running program file's URL, while
 * ResolveIfRelative passes every other type through unchanged.
 */
#include "app/config/program_folder.h"

namespace Lumvik {

calvane::URL ResolveAgainstProgramFolder(const calvane::URL& relative) {
  return calvane::URL::MakeAbsolute(calvane::URL::GetCurrentModuleUrl(), relative);
}

calvane::URL ResolveIfRelative(const calvane::URL& location) {
  return location.GetType() == calvane::URL::Relative ? ResolveAgainstProgramFolder(location) : location;
}

}  // namespace Lumvik
