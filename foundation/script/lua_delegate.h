// Lua functions as event handlers, and the script face of events.
//
// A `LuaDelegate` holds a Lua function and an optional self value. Invoking
// it pushes the function, self when there is one, and the arguments (traits
// of script_value.h), then runs the state's protected call, so script errors
// go to the state's error handler and never unwind into native code. A handler whose
// state has closed (its handles are empty) is skipped. A handler built for a
// value that is not a function keeps both handles empty and is never called.
//
// `ILuaEvent` is what scripts see of an event: Connect and Disconnect of a
// function with or without self. The handles are taken by value and released
// when the operation returns.
//
// UI thread only.
#pragma once

#include <utility>

#include "foundation/script/delegate.h"
#include "foundation/script/lua_object.h"
#include "foundation/script/script_value.h"
#include "platform/lua/state.h"

namespace calvane::detail {

class ILuaEvent {
 public:
  // True when a handler was connected.
  virtual bool Connect(LuaObject function, LuaObject self) = 0;
  virtual bool Connect(LuaObject function) = 0;
  // True when a connected handler was found and removed.
  virtual bool Disconnect(LuaObject function, LuaObject self) = 0;
  virtual bool Disconnect(LuaObject function) = 0;

 protected:
  ~ILuaEvent() = default;
};

template <class Sig>
class LuaDelegate;

template <class R, class... Args>
class LuaDelegate<R(Args...)> final : public IDelegate<R(Args...)> {
  static_assert(ScriptCallable<R, Args...>, "a Lua handler needs a script value trait for every argument");

 public:
  // Keeps the handles only when `function` holds a Lua function.
  LuaDelegate(const LuaObject& function, const LuaObject& self) {
    if (function.GetType() != LUA_TFUNCTION) return;
    m_function = function;
    m_self = self;
  }

  R Invoke(Args... args) override {
    if (!m_function.IsValid()) return R();
    LuaStateContext* context = lua_getawesomedata(m_function.GetState());
    if (!context || !context->state) return R();
    // Nothing below touches `this` after the call: the handler may destroy
    // the event that owns this delegate.
    return Call(*context, m_function, m_self, args...);
  }

  IDelegate<R(Args...)>* Clone() const override { return CloneOf(*this); }
  DelegateKind GetKind() const override { return DelegateKind::Lua; }
  bool Equals(const IDelegate<R(Args...)>& other) const override {
    auto* same = dynamic_cast<const LuaDelegate*>(&other);
    return same && same->m_function.GetEntry() == m_function.GetEntry() && same->m_self.GetEntry() == m_self.GetEntry();
  }

 private:
  static R Call(LuaStateContext& context, const LuaObject& function, const LuaObject& self, const Args&... args) {
    lua_State* L = context.state;
    int top = lua_gettop(L);
    luaL_checkstack(L, static_cast<int>(sizeof...(Args)) + 4, "event handler");
    function.PushInto(&context);
    int count = static_cast<int>(sizeof...(Args));
    if (self.IsValid()) {
      self.PushInto(&context);
      ++count;
    }
    (ScriptValue<std::remove_cvref_t<Args>>::Push(L, args), ...);
    constexpr int kResults = std::is_void_v<R> ? 0 : 1;
    int status = LuaStateContext::ProtectedCall(&context, count, kResults);
    if constexpr (std::is_void_v<R>) {
      lua_settop(L, top);
    } else {
      R result = status == 0 ? ScriptValue<R>::Read(L, -1) : R();  // a failed call answers the default
      lua_settop(L, top);
      return result;
    }
  }

  LuaObject m_function;
  LuaObject m_self;
};

}  // namespace calvane::detail
