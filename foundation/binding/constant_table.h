// Constant tables: how a bindings module declares its integer constants.
//
// A module lists one entry per enumeration (or per family of values that
// share a prefix): the enumeration's name and its values. Each value becomes
// the constant Enumeration_Value, in table order, which opening the module
// sets in the globals or in the module table. Tables are plain values, built
// once when a module's definition is made.
#pragma once

#include <string>
#include <vector>

#include "foundation/binding/runtime.h"

namespace swigrt {

struct EnumerationValue {
  std::string name;
  lua_Integer value;
};

struct EnumerationConstants {
  std::string name;
  std::vector<EnumerationValue> values;
};

using ConstantTable = std::vector<EnumerationConstants>;

// The constants of `table`, named Enumeration_Value, in table order.
std::vector<Constant> ConstantsOf(const ConstantTable& table);

}  // namespace swigrt
