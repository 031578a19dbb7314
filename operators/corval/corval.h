// The Corval edition's photo upload status and its operator programs.
//
// CorvalPhotos::GetStatus asks "nbCorvalPhotoAPI.DLL" (loaded on each call
// until it is found) for an item's upload status. Corval::NavigateTo starts
// one of the operator's programs with its argument list (never through a
// shell); a location without a program starts nothing. Outcomes of starting
// are not reported. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "operators/corval/outside_library.h"

namespace Lumvik::Operators::Corval {

struct CorvalLocation {
  enum Value : std::int32_t { CallPlan = 0, DeviceStatus = 1, HomeTab = 2, MyDocuments = 3 };
};

class CorvalPhotos {
 public:
  // The library's status of `itemName`, or -1 when the library, its export
  // or the call fails.
  static std::int32_t GetStatus(std::u16string_view itemName);
  static std::int32_t GetStatus(std::u16string_view itemName, OutsideLibrary& library);
};

class Corval {
 public:
  static void NavigateTo(std::int32_t location);
};

}  // namespace Lumvik::Operators::Corval
