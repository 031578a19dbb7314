// The integer names of the phone's platform calls (DWORD, LONG, ...), declared
// once for every stand-in in platform/.
//
// A stand-in keeps the names its callers were written against by taking them
// into its own namespace (`using wintypes::DWORD;`). Header-only, no state.
#pragma once

#include <cstdint>

namespace wintypes {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;

}  // namespace wintypes
