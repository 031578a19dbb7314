// GUID: the 128-bit identifier of a platform interface, provider or network.
// Plain value, compared field by field. Header-only, no state.
#pragma once

#include <cstdint>

namespace wintypes {

struct GUID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
};

}  // namespace wintypes
