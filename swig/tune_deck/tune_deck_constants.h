// The integer constants of "tune_deck_svc": settings, player states, tables,
// views, fields, song states and tree rows.
#pragma once

#include <vector>

#include "foundation/binding/runtime.h"

namespace Lumvik::Bindings {

std::vector<swigrt::Constant> MusicConstants();

}  // namespace Lumvik::Bindings
