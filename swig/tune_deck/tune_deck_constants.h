// The integer constants of "tune_deck_svc": settings, player states, tables,
// views, fields, song states and tree rows, one family per shared prefix
// (CONFIG, MP_STATUS, ...), so each constant keeps its native name.
#pragma once

#include "foundation/binding/constant_table.h"

namespace Lumvik::Bindings {

swigrt::ConstantTable MusicConstants();

}  // namespace Lumvik::Bindings
