// Lumvik::database::Operator: the comparison of a query condition, shared by
// every database of the system. Scripts see the values as Operator_* constants
// and may pass any number: the enumeration takes every int value.
#pragma once

#include <cstdint>

namespace Lumvik::database {

enum Operator : std::int32_t {
  Equals = 0,
  DoesNotEqual = 1,
  Like = 2,
  LT = 3,
  GT = 4,
  LTE = 5,
  GTE = 6,
};

}  // namespace Lumvik::database
