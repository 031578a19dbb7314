// How a native value crosses into a script and back: one trait per type,
// shared by event handler calls and the script bindings.
//
// `ScriptValue<T>::Push(L, value)` pushes one value; `ScriptValue<T>::Read(L,
// index)` reads one (its result converts to T). A type has only the half it
// needs; a type without a trait cannot cross: an event whose signature names
// one refuses Lua handlers (`ScriptCallable`), a binding naming one does not
// compile. The rules (platform/lua/convert.h does the work underneath):
//  - bool: a boolean; any value reads as its truth.
//  - whole numbers cross exactly; a script number reads by floor, NaN as 0,
//    wrapped modulo 2^N into an N-bit type. Enumerations cross as 32-bit
//    whole numbers; floating values as plain numbers.
//  - `Fixed16`, a raw 16.16 value (opacity, timer interval, RectF parts):
//    raw / 65536.0, and back truncated toward zero.
//  - 16-bit text (`BString`, std::u16string, or any type whose view() gives a
//    std::u16string_view): UTF-8, "" when empty; read cut at the first NUL,
//    bad sequences as U+FFFD. A std::u16string_view reads as an owning
//    std::u16string; a std::string_view reads the script's UTF-8 bytes as
//    they are (valid while the value stays on the stack).
//  - `std::optional<T>`: none or nil reads as empty, anything else as T.
//  - `LuaObject`: the value it holds (nil when it belongs to another state);
//    reads a handle on the value.
//  - `calvane::SwigScriptObject`: pushed as it is.
//  - a pointer to a script-visible class (`ScriptType<T>` specialised): a
//    script object of that type, held as `HoldInScript` says; nil for null.
//  - a script-visible record passed by value (a wheel event, an out_param):
//    a script object owning a copy of the value.
//
// A new type gets a trait by specialising ScriptValue. UI thread only.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/script/lua_object.h"
#include "foundation/script/script_object.h"
#include "platform/lua/convert.h"
#include "platform/lua/state.h"

namespace calvane {

template <class T>
struct ScriptValue;

// A raw 16.16 value, for the crossing only.
struct Fixed16 {
  std::int32_t raw = 0;
};

template <>
struct ScriptValue<bool> {
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
  static bool Read(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct ScriptValue<T> {
  static void Push(lua_State* L, T value) { luaconv::PushInteger(L, value); }
  static T Read(lua_State* L, int index) { return luaconv::ReadInteger<T>(L, index); }
};

template <class T>
requires std::is_enum_v<T>
struct ScriptValue<T> {
  static void Push(lua_State* L, T value) { luaconv::PushInteger(L, static_cast<std::int32_t>(value)); }
  static T Read(lua_State* L, int index) { return static_cast<T>(luaconv::ReadInteger<std::int32_t>(L, index)); }
};

template <std::floating_point T>
struct ScriptValue<T> {
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
  static T Read(lua_State* L, int index) { return static_cast<T>(lua_tonumber(L, index)); }
};

template <>
struct ScriptValue<Fixed16> {
  static void Push(lua_State* L, Fixed16 value) { luaconv::PushFixed(L, value.raw); }
  static Fixed16 Read(lua_State* L, int index) { return {luaconv::ReadFixed(L, index)}; }
};

template <class T>
concept Text16 = requires(const T& text) {
  { text.view() } -> std::convertible_to<std::u16string_view>;
};

template <class T>
requires(Text16<T> && !ScriptVisible<T>) struct ScriptValue<T> {
  static void Push(lua_State* L, const T& text) { luaconv::PushText(L, std::u16string_view(text.view())); }
  static T Read(lua_State* L, int index) {
    const std::u16string text = luaconv::ReadText(L, index);
    return T(text.data(), static_cast<std::int32_t>(text.size()));
  }
};

template <>
struct ScriptValue<std::u16string> {
  static void Push(lua_State* L, const std::u16string& text) { luaconv::PushText(L, text); }
  static std::u16string Read(lua_State* L, int index) { return luaconv::ReadText(L, index); }
};

template <>
struct ScriptValue<std::u16string_view> {
  static void Push(lua_State* L, std::u16string_view text) { luaconv::PushText(L, text); }
  static std::u16string Read(lua_State* L, int index) { return luaconv::ReadText(L, index); }
};

template <>
struct ScriptValue<std::string_view> {
  static void Push(lua_State* L, std::string_view utf8) { lua_pushlstring(L, utf8.data(), utf8.size()); }
  static std::string_view Read(lua_State* L, int index) { return luaconv::ReadUtf8(L, index); }
};

template <class T>
struct ScriptValue<std::optional<T>> {
  static std::optional<T> Read(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return std::nullopt;
    return ScriptValue<T>::Read(L, index);
  }
};

template <>
struct ScriptValue<LuaObject> {
  static void Push(lua_State* L, const LuaObject& value) {
    const LuaStateContext* context = lua_getawesomedata(L);
    if (value.IsValid() && context && value.GetState() == context->state) {
      value.Push();
    } else {
      lua_pushnil(L);
    }
  }
  static LuaObject Read(lua_State* L, int index) { return LuaObject::FromStack(L, index); }
};

template <>
struct ScriptValue<SwigScriptObject> {
  static void Push(lua_State* L, const SwigScriptObject& value) { value.Push(L); }
};

// How a script holds an object of a script-visible class handed to it: as
// the object presents itself (`GetScriptObject`), a counted reference, a
// share of an object in shared ownership (nil when it is not), watched
// through its life token (`GetLifeToken`, calvane::Watchable), or borrowed
// when its slot says it lives until exit. Any other class does not compile.
template <class T>
SwigScriptObject HoldInScript(T* value) {
  swig_type_info* type = ScriptType<std::remove_cv_t<T>>::record;
  if (!value) return {};
  if constexpr (requires { value->GetScriptObject(); }) {
    return value->GetScriptObject();
  } else if constexpr (std::is_base_of_v<IntrusiveCounted, T>) {
    return ScriptCounted(type, const_cast<std::remove_cv_t<T>*>(value), value);
  } else if constexpr (requires { value->weak_from_this(); }) {
    return ScriptShared(type, value->weak_from_this().lock(), value);
  } else if constexpr (requires { value->GetLifeToken(); }) {
    return ScriptWatched(type, const_cast<std::remove_cv_t<T>*>(value), value->GetLifeToken());
  } else {
    static_assert(ScriptType<std::remove_cv_t<T>>::livesUntilExit,
                  "a script would borrow this object: hold it by a share, a count or a life token, "
                  "or give its slot ScriptSingletonSlot when it lives until exit");
    return ScriptUntilExit(type, const_cast<std::remove_cv_t<T>*>(value));
  }
}

template <class T>
requires ScriptVisible<std::remove_cv_t<T>>
struct ScriptValue<T*> {
  static void Push(lua_State* L, T* value) { HoldInScript(value).Push(L); }
};

// A record passed by value: the script gets its own copy.
template <class T>
requires(ScriptVisible<T>&& std::is_class_v<T>) struct ScriptValue<T> {
  static void Push(lua_State* L, const T& value) { ScriptOwned(ScriptType<T>::record, new T(value)).Push(L); }
};

template <class T>
concept ScriptPushable = requires(lua_State* L, const std::remove_cvref_t<T>& value) {
  ScriptValue<std::remove_cvref_t<T>>::Push(L, value);
};

template <class T>
concept ScriptReadable = requires(lua_State* L) {
  { ScriptValue<std::remove_cvref_t<T>>::Read(L, 1) } -> std::convertible_to<std::remove_cvref_t<T>>;
};

// Whether a Lua function can serve as a handler of signature R(Args...).
template <class R, class... Args>
inline constexpr bool ScriptCallable = (std::is_void_v<R> || ScriptReadable<R>)&&(ScriptPushable<Args>&&...);

}  // namespace calvane
