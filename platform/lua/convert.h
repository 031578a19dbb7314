// Every crossing of a number or a text between native code and a script.
//
// Scripts hold ordinary Lua 5.1 values: numbers are doubles, strings UTF-8.
//  - A native whole number crosses exactly: n is pushed as n.
//  - A number read from a script becomes an integer by floor (1.5 -> 1,
//    -1.5 -> -2); NaN reads as 0; non-numbers read as 0 and numeric strings
//    convert. 32-bit results wrap modulo 2^32, so colours such as 0xFF00FF00
//    survive as unsigned values.
//  - A value the system keeps as raw 16.16 (timer interval, opacity, RectF)
//    crosses as raw / 65536.0 and comes back truncated toward zero.
//  - 16-bit text crosses as UTF-8. Reading cuts at the first NUL and turns bad
//    sequences into U+FFFD; an empty text is pushed as "", never nil.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/lua/lua.h"
#include "platform/text/utf.h"

namespace luaconv {

// The script number at `index` as a whole number: floor, NaN -> 0, saturated
// to the int64 range.
std::int64_t ReadWhole(lua_State* L, int index);

template <class Integer>
Integer ReadInteger(lua_State* L, int index) {
  static_assert(std::is_integral_v<Integer>);
  if constexpr (std::is_same_v<Integer, bool>) {
    return lua_toboolean(L, index) != 0;
  } else {
    // Conversion to a narrower integer type is modulo 2^N (C++20).
    return static_cast<Integer>(static_cast<std::uint64_t>(ReadWhole(L, index)));
  }
}

template <class Integer>
void PushInteger(lua_State* L, Integer value) {
  static_assert(std::is_integral_v<Integer>);
  lua_pushnumber(L, static_cast<lua_Number>(value));
}

// Raw 16.16 values.
std::int32_t ReadFixed(lua_State* L, int index);
inline void PushFixed(lua_State* L, std::int32_t raw) { lua_pushnumber(L, raw / 65536.0); }

// The UTF-8 bytes of the string at `index`, cut at the first NUL; empty for
// a value that is neither a string nor a number.
std::string_view ReadUtf8(lua_State* L, int index);
std::u16string ReadText(lua_State* L, int index);
void PushText(lua_State* L, std::u16string_view text);

}  // namespace luaconv
