// The integer and handle names of the phone's platform calls (DWORD, LONG,
// BOOL, HANDLE, ...), declared once for every stand-in in platform/.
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

// The platform's truth value: a 32-bit integer, TRUE 1 and FALSE 0 (callers
// test it as a condition). Its size is fixed, so a BOOL keeps it wherever it
// is stored or sent.
using BOOL = std::int32_t;

// An opaque, pointer-sized handle of a platform object.
using HANDLE = void*;

}  // namespace wintypes
