// Generator instances: the item and library generator of an item type,
// compiled once.
//
// The owner of an item type declares its pair in its header with
//   MOLVO_DECLARE_GENERATORS(Lumvik::DialogItem);
// and compiles it in one of its sources with
//   MOLVO_DEFINE_GENERATORS(Lumvik::DialogItem);
// so every user of the pair shares that one copy. An item type whose
// generators report no misuse says so first with
//   template <> struct molvo::GeneratorTraits<T> : molvo::QuietGenerator {};
#pragma once

#include "molvo/include/LibraryGenerator.h"
#include "molvo/include/ListGenerator.h"

namespace molvo {

struct QuietGenerator {
  static constexpr bool kReportsAssertions = false;
};

}  // namespace molvo

// clang-format off
#define MOLVO_DECLARE_GENERATORS(T)                \
  extern template class molvo::ItemGeneratorBase<T>; \
  extern template class molvo::LibraryGenerator<T>
// clang-format on

// clang-format off
#define MOLVO_DEFINE_GENERATORS(T)          \
  template class molvo::ItemGeneratorBase<T>; \
  template class molvo::LibraryGenerator<T>
// clang-format on
