// Registers Lumvik::Navigation with the page description loader's factory.
// UI thread.
#pragma once

#include "app/config/configured_object_factory.h"

namespace Lumvik {

void RegisterNavigationObjects(ConfiguredObjectFactory& factory);

}  // namespace Lumvik
