// Handlers of events: the delegate interface and its native kinds.
//
// A delegate names a target that an event calls: a plain function, an object
// with a member function, a Lua function (lua_delegate.h) or another event
// (event.h). Every delegate carries a live flag: an event sets it on Connect
// and skips, later deletes, handlers whose flag is clear. Delegates live on
// the process allocator (fast_malloc).
//
// `calvane::delegate<Sig>` owns one delegate and is itself a delegate; events
// keep their count callback in one, services their stored callbacks.
//
// UI thread only, like the events that own them.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "platform/lua/allocator.h"

namespace calvane {

namespace detail {

enum class DelegateKind : int { Function = 0, Member = 1, Lua = 2, Event = 3 };

// The base of every delegate: placement on the process allocator.
class DelegateStorage {
 public:
  static void* operator new(std::size_t size) {
    void* block = fast_malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return fast_malloc(size); }
  static void operator delete(void* block) noexcept { fast_free(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { fast_free(block); }
};

template <class Sig>
class IDelegate;

template <class R, class... Args>
class IDelegate<R(Args...)> : public DelegateStorage {
 public:
  virtual ~IDelegate() = default;
  virtual R Invoke(Args... args) = 0;
  // A new heap copy with the same target and live flag; null when memory is exhausted.
  virtual IDelegate* Clone() const = 0;
  virtual DelegateKind GetKind() const = 0;
  // True when `other` names the same target.
  virtual bool Equals(const IDelegate& other) const = 0;

  bool IsLive() const { return m_live; }
  void SetLive(bool live) { m_live = live; }

 protected:
  IDelegate() = default;
  IDelegate(const IDelegate&) = default;
  IDelegate& operator=(const IDelegate&) = default;

 private:
  bool m_live = false;
};

// Makes a copy of `source` on the process allocator; null when memory is exhausted.
template <class Derived>
Derived* CloneOf(const Derived& source) noexcept {
  try {
    return new Derived(source);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class Sig>
class FunctionDelegate;

template <class R, class... Args>
class FunctionDelegate<R(Args...)> final : public IDelegate<R(Args...)> {
 public:
  using Function = R (*)(Args...);
  explicit FunctionDelegate(Function function) : m_function(function) {}

  R Invoke(Args... args) override { return m_function(std::forward<Args>(args)...); }
  IDelegate<R(Args...)>* Clone() const override { return CloneOf(*this); }
  DelegateKind GetKind() const override { return DelegateKind::Function; }
  bool Equals(const IDelegate<R(Args...)>& other) const override {
    auto* same = dynamic_cast<const FunctionDelegate*>(&other);
    return same && same->m_function == m_function;
  }

 private:
  Function m_function;
};

// `Member` is a pointer to a member function of Object (const or not).
template <class Sig, class Object, class Member>
class MemberDelegate;

template <class R, class... Args, class Object, class Member>
class MemberDelegate<R(Args...), Object, Member> final : public IDelegate<R(Args...)> {
 public:
  MemberDelegate(Object* object, Member member) : m_object(object), m_member(member) {}

  R Invoke(Args... args) override { return (m_object->*m_member)(std::forward<Args>(args)...); }
  IDelegate<R(Args...)>* Clone() const override { return CloneOf(*this); }
  DelegateKind GetKind() const override { return DelegateKind::Member; }
  bool Equals(const IDelegate<R(Args...)>& other) const override {
    auto* same = dynamic_cast<const MemberDelegate*>(&other);
    return same && same->m_member == m_member && same->m_object == m_object;
  }

 private:
  Object* m_object;
  Member m_member;
};

}  // namespace detail

template <class Sig>
class delegate;

template <class R, class... Args>
class delegate<R(Args...)> final : public detail::IDelegate<R(Args...)> {
 public:
  using Held = detail::IDelegate<R(Args...)>;

  delegate() = default;
  // Takes ownership of `held` (may be null).
  explicit delegate(Held* held) : m_held(held) {}
  delegate(const delegate& other) : Held(other), m_held(other.m_held ? other.m_held->Clone() : nullptr) {}
  delegate(delegate&& other) noexcept : Held(other), m_held(std::exchange(other.m_held, nullptr)) {}
  delegate& operator=(delegate other) noexcept {
    Held::operator=(other);
    std::swap(m_held, other.m_held);
    return *this;
  }
  ~delegate() override { delete m_held; }

  explicit operator bool() const { return m_held != nullptr; }
  Held* get() const { return m_held; }

  // Calls the held delegate; a default result when there is none.
  R Invoke(Args... args) override {
    if (!m_held) return R();
    return m_held->Invoke(std::forward<Args>(args)...);
  }
  Held* Clone() const override { return detail::CloneOf(*this); }
  // The held delegate's kind (a function for an empty wrapper).
  detail::DelegateKind GetKind() const override { return m_held ? m_held->GetKind() : detail::DelegateKind::Function; }
  bool Equals(const Held& other) const override { return m_held && m_held->Equals(other); }

 private:
  Held* m_held = nullptr;
};

}  // namespace calvane
