// How native values cross into a Lua handler call, one trait per type.
//
// `LuaPush<T>::Push(context, value)` pushes one argument onto the context's
// state; `LuaRead<R>::Read(L, index)` reads a handler's answer back. A type
// without a trait cannot reach scripts: an event whose signature names one
// refuses Lua handlers (see `ScriptCallable`).
//
//  - bool: a boolean; whole numbers: the exact number (no 16.16 shift);
//    floating values: the plain number.
//  - 16-bit text (`BString`, or any type whose view() gives a
//    std::u16string_view): a UTF-8 string, "" when empty.
//  - `LuaObject`: the value it holds (nil when it belongs to another state).
//  - `calvane::SwigScriptObject`: pushed as it is.
//  - a pointer to a script-visible class (`ScriptType<T>` specialised): a
//    script object of that type, not owned; nil for null.
//  - a script-visible record passed by value (a wheel event, an out_param):
//    a script object, not owned, referring to the argument copy of the call.
//
// A new type gets a trait by specialising LuaPush. UI thread only.
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

#include "foundation/script/lua_object.h"
#include "foundation/script/script_object.h"
#include "platform/lua/convert.h"
#include "platform/lua/state.h"

namespace calvane {

template <class T>
struct LuaPush;

template <>
struct LuaPush<bool> {
  static void Push(const LuaStateContext& context, bool value) { lua_pushboolean(context.state, value); }
};

template <std::integral T>
  requires(!std::same_as<T, bool>)
struct LuaPush<T> {
  static void Push(const LuaStateContext& context, T value) { luaconv::PushInteger(context.state, value); }
};

template <std::floating_point T>
struct LuaPush<T> {
  static void Push(const LuaStateContext& context, T value) {
    lua_pushnumber(context.state, static_cast<lua_Number>(value));
  }
};

template <class T>
concept Text16 = requires(const T& text) {
  { text.view() } -> std::convertible_to<std::u16string_view>;
};

template <class T>
  requires(Text16<T> && !ScriptVisible<T>)
struct LuaPush<T> {
  static void Push(const LuaStateContext& context, const T& text) {
    luaconv::PushText(context.state, std::u16string_view(text.view()));
  }
};

template <>
struct LuaPush<LuaObject> {
  static void Push(const LuaStateContext& context, const LuaObject& value) { value.PushInto(&context); }
};

template <>
struct LuaPush<SwigScriptObject> {
  static void Push(const LuaStateContext& context, const SwigScriptObject& value) {
    value.Push(context.state);
  }
};

template <class T>
  requires ScriptVisible<std::remove_cv_t<T>>
struct LuaPush<T*> {
  static void Push(const LuaStateContext& context, T* value) {
    using Object = std::remove_cv_t<T>;
    if (!value) {
      lua_pushnil(context.state);
      return;
    }
    SwigScriptObject{ScriptType<Object>::record, const_cast<Object*>(value), false}.Push(context.state);
  }
};

template <class T>
  requires(ScriptVisible<T> && std::is_class_v<T>)
struct LuaPush<T> {
  static void Push(const LuaStateContext& context, const T& value) {
    SwigScriptObject{ScriptType<T>::record, const_cast<T*>(&value), false}.Push(context.state);
  }
};

template <class T>
concept LuaPushable = requires(const LuaStateContext& context, const std::remove_cvref_t<T>& value) {
  LuaPush<std::remove_cvref_t<T>>::Push(context, value);
};

// A handler's answer, read from the top of the stack after a successful call.
template <class R>
struct LuaRead;

template <>
struct LuaRead<bool> {
  static bool Read(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};

template <std::integral R>
  requires(!std::same_as<R, bool>)
struct LuaRead<R> {
  static R Read(lua_State* L, int index) { return luaconv::ReadInteger<R>(L, index); }
};

template <std::floating_point R>
struct LuaRead<R> {
  static R Read(lua_State* L, int index) { return static_cast<R>(lua_tonumber(L, index)); }
};

template <class R>
concept LuaReadable = std::is_void_v<R> || requires(lua_State* L) {
  { LuaRead<R>::Read(L, -1) } -> std::convertible_to<R>;
};

// Whether a Lua function can serve as a handler of signature R(Args...).
template <class R, class... Args>
inline constexpr bool ScriptCallable = LuaReadable<R> && (LuaPushable<Args> && ...);

}  // namespace calvane
