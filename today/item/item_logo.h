// The item's logo (the library's bitmap 105): kLogoSize on a side, a blue
// disc in a white ring on black, black being the colour drawn as transparent.
// Made in memory when the item loads it; a plain value.
#pragma once

#include "platform/imaging/pixels.h"

namespace today {

imaging::Pixels LoadItemLogo();

}  // namespace today
