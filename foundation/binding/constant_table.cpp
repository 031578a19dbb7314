/*
 * Flattens the nested table into one list: an entry `Align` with values Left and Right gives
 * Align_Left, then Align_Right.
 */
#include "foundation/binding/constant_table.h"

namespace swigrt {

std::vector<Constant> ConstantsOf(const ConstantTable& table) {
  std::vector<Constant> constants;
  for (const EnumerationConstants& enumeration : table) {
    for (const EnumerationValue& value : enumeration.values)
      constants.push_back({enumeration.name + "_" + value.name, value.value});
  }
  return constants;
}

}  // namespace swigrt
