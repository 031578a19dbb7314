// Events: the one notification mechanism of the system.
//
// An owner keeps a `calvane::event<R(Args...)>` per kind of change; native code
// and scripts connect handlers (functions, members, Lua functions with an
// optional self, other events) and the owner fires it with Invoke. Rules:
//  - handlers run in connection order; one equal to a live handler is refused;
//  - a handler connected during a firing runs in that same firing;
//  - a handler disconnected during a firing is not called again; its entry
//    stays (and is counted) until the outermost firing next walks past it;
//  - firing again from inside a handler is safe (nested entries are only
//    purged by the outermost walk), and so is destroying the event or its
//    owner from inside a handler: the walk stops at once;
//  - the count callback, when set, hears the number of list entries after
//    each successful Connect;
//  - an event with a result (R not void) answers the last live handler's
//    result, or R() when no handler ran. A Lua handler that fails answers R().
//
// Scripts reach an event through its `detail::ILuaEvent` face. A signature
// whose types cannot cross into a script refuses Lua handlers.
//
// UI thread only; no locks. Other threads post to the Dispatcher, which fires.
#pragma once

#include <cstddef>
#include <vector>

#include "foundation/script/delegate.h"
#include "foundation/script/fast_allocator.h"
#include "foundation/script/lua_delegate.h"

namespace calvane {

template <class Sig>
class event;

template <class R, class... Args>
class event<R(Args...)> : public detail::IDelegate<R(Args...)>, public detail::ILuaEvent {
 public:
  using Delegate = detail::IDelegate<R(Args...)>;
  using CountCallback = delegate<void(unsigned)>;

  event() = default;
  event(const event&) = delete;
  event& operator=(const event&) = delete;
  ~event() override;

  // Takes `handler` (never null) and returns true; false when an equal
  // handler is live, and then (or on an exception) the caller keeps it.
  bool Connect(Delegate* handler);
  // Removes the first live handler equal to `pattern`; the pattern stays the caller's.
  bool Disconnect(const Delegate& pattern);

  bool ConnectFunction(R (*function)(Args...)) {
    return ConnectOwned(new detail::FunctionDelegate<R(Args...)>(function));
  }
  bool DisconnectFunction(R (*function)(Args...)) { return Disconnect(detail::FunctionDelegate<R(Args...)>(function)); }
  template <class Object, class Member>
  bool ConnectMember(Object* object, Member member) {
    return ConnectOwned(new detail::MemberDelegate<R(Args...), Object, Member>(object, member));
  }
  template <class Object, class Member>
  bool DisconnectMember(Object* object, Member member) {
    return Disconnect(detail::MemberDelegate<R(Args...), Object, Member>(object, member));
  }

  void SetCountCallback(CountCallback callback) { m_countCallback = std::move(callback); }
  // List entries, live or not yet purged.
  std::size_t EntryCount() const { return m_handlers.size(); }
  bool IsFiring() const { return m_firing != nullptr; }

  // Fires the event.
  R Invoke(Args... args) override;
  // A new event holding a clone of every handler (with its live flag), in
  // order; the count callback is not copied. Null when memory is exhausted.
  Delegate* Clone() const override;
  detail::DelegateKind GetKind() const override { return detail::DelegateKind::Event; }
  bool Equals(const Delegate& other) const override { return &other == this; }

  // The script face.
  bool Connect(LuaObject function, LuaObject self) override;
  bool Connect(LuaObject function) override { return Connect(std::move(function), LuaObject()); }
  bool Disconnect(LuaObject function, LuaObject self) override;
  bool Disconnect(LuaObject function) override { return Disconnect(std::move(function), LuaObject()); }

 private:
  // One per running firing, innermost first; the destructor marks them all.
  struct Firing {
    explicit Firing(event& owner) : owner(owner), outer(owner.m_firing) { owner.m_firing = this; }
    ~Firing() {
      if (!destroyed) owner.m_firing = outer;
    }
    bool IsOutermost() const { return outer == nullptr; }
    event& owner;
    Firing* outer;
    bool destroyed = false;
  };

  bool ConnectOwned(Delegate* handler);

  std::vector<Delegate*, detail::FastAllocator<Delegate*>> m_handlers;
  Firing* m_firing = nullptr;
  CountCallback m_countCallback;
};

// ---------------------------------------------------------------------------

template <class R, class... Args>
event<R(Args...)>::~event() {
  for (Firing* firing = m_firing; firing; firing = firing->outer) firing->destroyed = true;
  for (Delegate* handler : m_handlers) delete handler;
}

template <class R, class... Args>
bool event<R(Args...)>::Connect(Delegate* handler) {
  for (Delegate* existing : m_handlers) {
    if (existing->IsLive() && existing->Equals(*handler)) return false;
  }
  m_handlers.push_back(handler);
  handler->SetLive(true);
  if (m_countCallback) m_countCallback.Invoke(static_cast<unsigned>(m_handlers.size()));
  return true;
}

template <class R, class... Args>
bool event<R(Args...)>::ConnectOwned(Delegate* handler) {
  try {
    if (Connect(handler)) return true;
  } catch (...) {
    if (!handler->IsLive()) delete handler;  // not taken
    throw;
  }
  delete handler;
  return false;
}

template <class R, class... Args>
bool event<R(Args...)>::Disconnect(const Delegate& pattern) {
  for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
    Delegate* handler = *it;
    if (!handler->IsLive() || !handler->Equals(pattern)) continue;
    if (m_firing) {
      handler->SetLive(false);  // the outermost walk deletes it
    } else {
      m_handlers.erase(it);
      delete handler;
    }
    return true;
  }
  return false;
}

template <class R, class... Args>
R event<R(Args...)>::Invoke(Args... args) {
  if (m_handlers.empty()) return R();
  Firing firing(*this);
  [[maybe_unused]] std::conditional_t<std::is_void_v<R>, int, R> result{};
  // Index walk: handlers appended during a call are reached in this firing.
  for (std::size_t i = 0; i < m_handlers.size();) {
    Delegate* handler = m_handlers[i];
    if (!handler->IsLive()) {
      if (firing.IsOutermost()) {
        m_handlers.erase(m_handlers.begin() + static_cast<std::ptrdiff_t>(i));
        delete handler;
      } else {
        ++i;
      }
      continue;
    }
    if constexpr (std::is_void_v<R>) {
      handler->Invoke(args...);
    } else {
      result = handler->Invoke(args...);
    }
    if (firing.destroyed) break;  // the event is gone: touch nothing of it
    ++i;
  }
  if constexpr (!std::is_void_v<R>) return result;
}

template <class R, class... Args>
typename event<R(Args...)>::Delegate* event<R(Args...)>::Clone() const {
  event* copy = new (std::nothrow) event;
  if (!copy) return nullptr;
  try {
    copy->m_handlers.reserve(m_handlers.size());
    for (Delegate* handler : m_handlers) {
      Delegate* clone = handler->Clone();
      if (!clone) throw std::bad_alloc();
      copy->m_handlers.push_back(clone);  // capacity reserved: cannot throw
    }
  } catch (const std::bad_alloc&) {
    delete copy;
    return nullptr;
  }
  copy->SetLive(this->IsLive());
  return copy;
}

template <class R, class... Args>
bool event<R(Args...)>::Connect(LuaObject function, LuaObject self) {
  if constexpr (ScriptCallable<R, Args...>) {
    if (!function.GetEntry()) return false;  // nil
    return ConnectOwned(new detail::LuaDelegate<R(Args...)>(function, self));
  } else {
    return false;
  }
}

template <class R, class... Args>
bool event<R(Args...)>::Disconnect(LuaObject function, LuaObject self) {
  if constexpr (ScriptCallable<R, Args...>) {
    return Disconnect(detail::LuaDelegate<R(Args...)>(function, self));
  } else {
    return false;
  }
}

}  // namespace calvane
