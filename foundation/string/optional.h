// calvane::optional, a value that may be absent.
//
// A plain record {engaged, value}: number parsing returns it and the system
// uses it for optional texts, dates and flags. When nothing is held the value
// is the type's default (the empty string, 0, a null pointer), and
// `GetValue` still returns a copy of it.
#pragma once

#include <utility>

namespace calvane {

template <class T>
struct optional {
  bool engaged = false;
  T value{};

  optional() = default;
  optional(T v) : engaged(true), value(std::move(v)) {}

  T GetValue() const { return value; }
  explicit operator bool() const { return engaged; }
};

}  // namespace calvane
