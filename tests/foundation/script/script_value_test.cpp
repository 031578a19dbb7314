// The crossing trait beyond the primitive conversions (platform/lua tests
// those): enumerations, raw 16.16 values, optional arguments, the text forms
// and which signatures can reach scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "foundation/script/script_value.h"
#include "foundation/string/bstring.h"
#include "tests/foundation/script/lua_fixture.h"

namespace {

using calvane::ScriptValue;

// The fixed underlying type gives negative values a defined width; the values are far enough apart
// to show which way a fraction is rounded.
enum Shade : std::int32_t { Shade_Dark = -2, Shade_Light = 7 };

class ScriptValueTest : public LuaFixture {
 protected:
  // Pushes the script expression `value` and reads it back as T.
  template <class T>
  auto ReadOf(const std::string& value) {
    Run("value = " + value);
    lua_getglobal(L, "value");
    // The result is used after the pop, when Lua may collect the string, so a text result has to
    // own its characters.
    auto read = ScriptValue<T>::Read(L, -1);
    lua_pop(L, 1);
    return read;
  }
  template <class T>
  std::string PushedOf(const T& value) {
    ScriptValue<T>::Push(L, value);
    lua_setglobal(L, "pushed");
    return StringGlobal("pushed");
  }
};

TEST_F(ScriptValueTest, EnumerationsAndFixedValuesCrossByTheirRules) {
  EXPECT_EQ(ReadOf<Shade>("7.9"), Shade_Light);
  // Enumerations round down: 7.9 gives 7, and -1.5 gives -2 rather than -1.
  EXPECT_EQ(ReadOf<Shade>("-1.5"), Shade_Dark);
  EXPECT_EQ(PushedOf(Shade_Dark), "-2");

  // The raw value counts 65536ths: 50 * 65536 + 32768 is 50 and a half.
  EXPECT_EQ(PushedOf(calvane::Fixed16{50 * 65536 + 32768}), "50.5");
  EXPECT_EQ(ReadOf<calvane::Fixed16>("50.5").raw, 50 * 65536 + 32768);
  // -1.00001 * 65536 is about -65536.66; rounding down as enumerations do would give -65537.
  EXPECT_EQ(ReadOf<calvane::Fixed16>("-1.00001").raw, -65536) << "truncated toward zero";
  EXPECT_EQ(ReadOf<std::uint32_t>("-1"), 0xFFFFFFFFu) << "wrapped modulo 2^32";
  EXPECT_EQ(ReadOf<std::int32_t>("0/0"), 0) << "NaN";
}

TEST_F(ScriptValueTest, OptionalArgumentsAndTextForms) {
  EXPECT_EQ(ReadOf<std::optional<std::int32_t>>("nil"), std::nullopt);
  EXPECT_EQ(ReadOf<std::optional<std::int32_t>>("2.5"), 2);
  // A present value that is not a number reads as 0 instead of as absent.
  EXPECT_EQ(ReadOf<std::optional<std::int32_t>>("false"), 0) << "only none and nil are absent";

  // The Lua string holds three bytes with a NUL in the middle. In the next two lines \255 is the
  // single byte 0xFF, which is not valid UTF-8.
  EXPECT_EQ(ReadOf<BString>("'a\\0b'"), BString(u"a")) << "cut at the first NUL";
  EXPECT_EQ(ReadOf<std::u16string_view>("'\\255x'"), u"\uFFFDx") << "an owning copy, bad bytes as U+FFFD";
  EXPECT_EQ(ReadOf<std::string_view>("'\\255x'"), "\xFFx") << "UTF-8 bytes as they are";
  EXPECT_EQ(PushedOf(BString()), "");
  lua_getglobal(L, "pushed");
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING) << "empty text is \"\", never nil";
  lua_pop(L, 1);
}

TEST_F(ScriptValueTest, LuaObjectsCrossOnlyIntoTheirOwnState) {
  Run("t = {}");
  LuaObject table = Global("t");
  ScriptValue<LuaObject>::Push(L, table);
  EXPECT_TRUE(lua_istable(L, -1));
  lua_pop(L, 1);

  lua_State* other = CreateLuaState();
  // The table belongs to L, so the other state receives nil in its place.
  ScriptValue<LuaObject>::Push(other, table);
  EXPECT_TRUE(lua_isnil(other, -1));
  CloseLuaState(other);
}

// Checked at compile time: one type that cannot cross makes the whole signature unusable for
// scripts.
static_assert(calvane::ScriptCallable<bool, std::int32_t, const BString&, Shade, calvane::Fixed16>);
static_assert(!calvane::ScriptCallable<void, std::optional<int>>, "optional values are read only");
static_assert(!calvane::ScriptCallable<void, lua_State*>);

}  // namespace
