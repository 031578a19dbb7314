/*
 * Lets the page description loader create Navigation objects through its factory.
 */
#include "app/navigation/navigation_objects.h"

#include "app/navigation/navigation.h"

namespace Lumvik {

void RegisterNavigationObjects(ConfiguredObjectFactory& factory) { factory.Register<Navigation>(); }

}  // namespace Lumvik
