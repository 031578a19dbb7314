// HRESULT, the COM-shaped result of the platform calls: a 32-bit signed value,
// negative for failure, with the general codes at their usual values.
//
// Declared once for every stand-in; a stand-in takes the names into its own
// namespace (`using wintypes::S_OK;`). Header-only, no state.
#pragma once

#include "platform/wintypes/error_codes.h"
#include "platform/wintypes/types.h"

namespace wintypes {

using HRESULT = LONG;

constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// The HRESULT that carries a Win32 error code (S_OK for ERROR_SUCCESS).
constexpr HRESULT HResultFromWin32(LONG error) {
  return error == ERROR_SUCCESS ? S_OK
                                : static_cast<HRESULT>(0x80070000u | (static_cast<std::uint32_t>(error) & 0xFFFF));
}

}  // namespace wintypes
