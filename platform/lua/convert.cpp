/*
 * Reads script numbers through one saturating conversion to int64 and carries text between Lua's
 * UTF-8 and the system's UTF-16.
 */
#include "platform/lua/convert.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace luaconv {

namespace {

std::int64_t SaturatedInt64(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  // Casting a double outside the int64 range is undefined, so the limits are applied first.
  if (value >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::int64_t ReadWhole(lua_State* L, int index) { return SaturatedInt64(std::floor(lua_tonumber(L, index))); }

std::int32_t ReadFixed(lua_State* L, int index) {
  double scaled = std::trunc(lua_tonumber(L, index) * 65536.0);
  // Wraps modulo 2^32: 40000 scales to 2621440000 and reads as -1673527296.
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(SaturatedInt64(scaled)));
}

std::string_view ReadUtf8(lua_State* L, int index) {
  if (!lua_isstring(L, index)) return {};
  std::size_t length = 0;
  // Turns a number on the stack into a string in place. The returned view points into Lua's memory
  // and lasts only while that string is alive.
  const char* bytes = lua_tolstring(L, index, &length);
  if (!bytes) return {};
  const void* nul = std::memchr(bytes, 0, length);
  if (nul) length = static_cast<const char*>(nul) - bytes;
  return {bytes, length};
}

std::u16string ReadText(lua_State* L, int index) { return text::Utf8ToUtf16(ReadUtf8(L, index)); }

void PushText(lua_State* L, std::u16string_view text) {
  // Most texts are short: encode on the stack and push once.
  char small[256];
  // A UTF-16 unit needs at most three bytes, so up to 85 units fit.
  if (text.size() * 3 <= sizeof small) {
    std::size_t used = 0;
    text::EncodeUtf8(text, [&](char byte) { small[used++] = byte; });
    lua_pushlstring(L, small, used);
    return;
  }
  std::string utf8 = text::Utf16ToUtf8(text);
  lua_pushlstring(L, utf8.data(), utf8.size());
}

}  // namespace luaconv
