// Declarative script bindings over native classes, on the runtime (runtime.h).
//
//   swigrt::Class<Lumvik::Page>("Page", "Lumvik::Page *")
//       .Method<&Lumvik::Page::GetTitle>("GetTitle")
//       .ReadOnly<&Lumvik::Page::GetTitle>("Title")
//       .Event<&Lumvik::Page::OnVisibilityChanged>("OnVisibilityChanged");
//
// `TypeOf<T>()` is the one process-wide type record of T (its cast list
// starts with T itself); `Class<T>` gives it a class record. A wrapper is
// made from a member function, from a free function taking the object
// (`R f(T& self, Args...)`) or is a plain lua_CFunction; `Construct<T,
// Args...>` makes a constructor. Values cross by the script value traits
// (foundation/script/script_value.h: bool, numbers, Fixed16, text, optional
// arguments, LuaObject); objects by pointer or reference (a nil reference is
// "Invalid argument %d"). A std::tuple or std::pair result gives one script
// result per element. The object a method is called on must exist: nil, a
// wrong object or one that is gone raises "Invalid argument 1", unless its
// class reads it by dynamic type (`Class::ReadsSelfAs`). Every wrapper is
// guarded.
//
// The lifetime rule at the script boundary: an object a script holds keeps
// alive exactly what it reads, whatever the script or the shell does to the
// object's source meanwhile (a collection that grows, refreshes or drops
// entries, an owner the script lets go). So an object result says how the
// script holds it, and a raw pointer result does not compile:
//   by value         an owned heap copy (records with value semantics)
//   Owned<T>         a new object the script owns
//   Shared<P>        a share (std or boost shared_ptr) of the element itself
//   SharedItem<P>    the same for an item taken from the object at argument 1
//                    (a collection's item, a generator's data): it also keeps
//                    that userdata alive until the item is collected
//   Counted<T>       an intrusive reference to the element itself
//   Presented<T>     as the object presents itself (GetScriptObject: engine
//                    assets are watched through their life token and read as
//                    gone once destroyed)
//   Watched<T>       an object owned elsewhere, through its life token
//                    (calvane::Watchable); reads as gone once destroyed
//   Dependent<T>     a fixed part of the object at argument 1 (a member that
//                    lives exactly as long as it, never an element a
//                    collection may drop); it keeps that userdata alive
//   UntilExit<T>     borrowed: only for objects that live until the process
//                    ends (the application, the singletons)
//   EventFace        the face of an event member of the object at argument 1,
//                    dependent on it
//
// Definitions run once per process, on the UI thread, before a module opens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/binding/event_face.h"
#include "foundation/binding/runtime.h"
#include "foundation/script/intrusive.h"
#include "foundation/script/script_object.h"
#include "foundation/script/script_value.h"
#include "platform/lua/guard.h"

namespace swigrt {

// "_p_" and the readable name's first alternative, with "::" as "__",
// "<...>" as "T..._t", "*" as "_p" and blanks dropped.
std::string MangledName(const char* readable);

namespace detail {
struct TypeHolder {
  TypeHolder() : self{&type, nullptr, nullptr, nullptr}, type{nullptr, nullptr, nullptr, &self, nullptr, 0} {}
  swig_cast_info self;
  swig_type_info type;
  std::string mangled;
  std::string readable;
  // Set by Class::ReadsSelfAs: the type a method's object is read as, the
  // narrowing of such an object to this type, and the message when it fails.
  swig_type_info* selfRoot = nullptr;
  void* (*narrowSelf)(void* root) = nullptr;
  const char* narrowFailure = nullptr;
};
template <class T>
TypeHolder& HolderOf() {
  static TypeHolder holder;
  return holder;
}
}  // namespace detail

template <class T>
swig_type_info* TypeOf() {
  return &detail::HolderOf<std::remove_cv_t<T>>().type;
}

// Gives T's type record its readable (and mangled) name.
template <class T>
swig_type_info* NameType(const char* readable) {
  detail::TypeHolder& holder = detail::HolderOf<T>();
  holder.readable = readable;
  holder.mangled = MangledName(readable);
  holder.type.str = holder.readable.c_str();
  holder.type.name = holder.mangled.c_str();
  return &holder.type;
}

// Objects of Derived convert to Base.
template <class Derived, class Base>
void Cast() {
  AddCast(TypeOf<Base>(), TypeOf<Derived>(),
          [](void* object, int*) -> void* { return static_cast<Base*>(static_cast<Derived*>(object)); });
}

template <class T>
void Delete(void* object) {
  delete static_cast<T*>(object);
}

// --- result modes ---
template <class T>
struct Owned {
  T* object;
};
// Holds its own reference until the script side has taken one.
template <class T>
struct Counted {
  boost::intrusive_ptr<T> object;
};
template <class T>
struct Dependent {  // a fixed part of the object at argument 1
  T* object;
};
// A share of the element itself: P is a std or boost shared_ptr.
template <class P>
struct Shared {
  P pointer;
};
template <class P>
Shared(P) -> Shared<P>;
// A share of an item of the container at argument 1, which it keeps alive.
template <class P>
struct SharedItem {
  P pointer;
};
template <class P>
SharedItem(P) -> SharedItem<P>;
// Watched through the object's life token (GetLifeToken, calvane::Watchable):
// reads as gone once the object is.
template <class T>
struct Watched {
  T* object;
};
// Borrowed: the object lives until the process ends.
template <class T>
struct UntilExit {
  T* object;
};
// Pushed as the object presents itself, `GetScriptObject()` naming the
// script class of its dynamic type; nil for null.
template <class T>
struct Presented {
  T* object;
};
struct EventFace {  // a member of the object at argument 1
  calvane::detail::ILuaEvent* face;
};

template <class T>
T* ReadPointer(lua_State* L, int index) {
  return static_cast<T*>(ReadObject(L, index, TypeOf<T>()));
}

template <class T>
T& ReadReference(lua_State* L, int index) {
  T* object = ReadPointer<T>(L, index);
  if (!object) ThrowInvalidArgument(index);
  return *object;
}

// The object a method is called on.
template <class T>
T& Self(lua_State* L) {
  const detail::TypeHolder& holder = detail::HolderOf<T>();
  if (!holder.narrowSelf) return *static_cast<T*>(ReadSelf(L, TypeOf<T>()));
  void* self = holder.narrowSelf(ReadObject(L, 1, holder.selfRoot));
  if (!self) throw ScriptError(holder.narrowFailure);
  return *static_cast<T*>(self);
}

// --- reading arguments by parameter type ---
template <class P>
struct Arg {
  using Value = std::remove_cvref_t<P>;
  static decltype(auto) Read(lua_State* L, int index) {
    if constexpr (calvane::ScriptReadable<Value>) {
      return calvane::ScriptValue<Value>::Read(L, index);
    } else if constexpr (std::is_pointer_v<Value>) {
      return ReadPointer<std::remove_pointer_t<Value>>(L, index);
    } else {
      static_assert(std::is_reference_v<P>, "objects are read by pointer or reference");
      return static_cast<P>(ReadReference<Value>(L, index));
    }
  }
};

// --- pushing results by type ---
template <class T>
void PushOwned(lua_State* L, T* object) {
  swig_type_info* type = TypeOf<T>();
  PushObject(L, object, type, true, type->clientdata ? nullptr : Delete<T>, object);
}

// A counted object whose counted part is a separate base.
template <class T>
void PushCounted(lua_State* L, T* object, IntrusiveCounted* counted) {
  PushScriptObject(L, calvane::ScriptCounted(TypeOf<T>(), object, counted));
}

template <class T>
void PushCounted(lua_State* L, T* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  if constexpr (std::is_base_of_v<IntrusiveCounted, T>) {
    PushCounted(L, object, static_cast<IntrusiveCounted*>(object));
  } else {
    PushScriptObject(L, calvane::ScriptShared(TypeOf<T>(), boost::intrusive_ptr<T>(object)));
  }
}

template <class T>
void PushPresented(lua_State* L, T* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  PushScriptObject(L, object->GetScriptObject());
}

// Pushes the face of an event that is a member of the object at `ownerIndex`;
// nil for null.
inline void PushEventFaceOf(lua_State* L, calvane::detail::ILuaEvent* face, int ownerIndex) {
  if (!face) {
    lua_pushnil(L);
    return;
  }
  PushDependent(L, face, EventFaceType(), ownerIndex);
}

// The owner and value types of a pointer to a data member, for wrappers that
// take the member as a template argument.
template <class>
struct MemberOf;
template <class O, class V>
struct MemberOf<V O::*> {
  using Owner = O;
  using Value = V;
};

namespace detail {
template <class V, template <class> class Mode>
inline constexpr bool IsMode = false;
template <class T, template <class> class Mode>
inline constexpr bool IsMode<Mode<T>, Mode> = true;

template <class V>
inline constexpr bool IsSeveral = false;
template <class... E>
inline constexpr bool IsSeveral<std::tuple<E...>> = true;
template <class A, class B>
inline constexpr bool IsSeveral<std::pair<A, B>> = true;
}  // namespace detail

template <class R>
void PushResult(lua_State* L, R&& result) {
  using Value = std::remove_cvref_t<R>;
  if constexpr (std::is_same_v<Value, EventFace>) {
    PushEventFaceOf(L, result.face, 1);
  } else if constexpr (detail::IsMode<Value, Owned>) {
    PushOwned(L, result.object);
  } else if constexpr (detail::IsMode<Value, Counted>) {
    PushCounted(L, result.object.get());
  } else if constexpr (detail::IsMode<Value, Dependent>) {
    PushDependent(L, result.object, TypeOf<std::remove_pointer_t<decltype(result.object)>>(), 1);
  } else if constexpr (detail::IsMode<Value, Presented>) {
    PushPresented(L, result.object);
  } else if constexpr (detail::IsMode<Value, Shared>) {
    using Element = std::remove_cv_t<typename decltype(result.pointer)::element_type>;
    PushScriptObject(L, calvane::ScriptShared(TypeOf<Element>(), result.pointer));
  } else if constexpr (detail::IsMode<Value, SharedItem>) {
    using Element = std::remove_cv_t<typename decltype(result.pointer)::element_type>;
    PushItemOf(L, calvane::ScriptShared(TypeOf<Element>(), result.pointer), 1);
  } else if constexpr (detail::IsMode<Value, Watched>) {
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(result.object)>>;
    if (!result.object) return lua_pushnil(L);
    PushScriptObject(L, calvane::ScriptWatched(TypeOf<Element>(), const_cast<Element*>(result.object),
                                               result.object->GetLifeToken()));
  } else if constexpr (detail::IsMode<Value, UntilExit>) {
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(result.object)>>;
    PushObject(L, const_cast<Element*>(result.object), TypeOf<Element>(), false);
  } else if constexpr (std::is_pointer_v<Value>) {
    static_assert(!std::is_pointer_v<Value>,
                  "an object result says how the script holds it: Owned, Shared, Counted, Presented, "
                  "Watched, Dependent or UntilExit (binding.h)");
  } else if constexpr (calvane::ScriptPushable<Value> && !calvane::ScriptVisible<Value>) {
    calvane::ScriptValue<Value>::Push(L, result);
  } else {
    PushOwned(L, new Value(std::forward<R>(result)));  // a by-value object: one heap copy
  }
}

// Pushes a result; a tuple or pair gives one value per element. Returns the count.
template <class R>
int PushResults(lua_State* L, R&& result) {
  using Value = std::remove_cvref_t<R>;
  if constexpr (detail::IsSeveral<Value>) {
    std::apply([L](auto&&... each) { (PushResult(L, std::forward<decltype(each)>(each)), ...); },
               std::forward<R>(result));
    return static_cast<int>(std::tuple_size_v<Value>);
  } else {
    PushResult(L, std::forward<R>(result));
    return 1;
  }
}

// --- wrappers ---
namespace detail {

template <class F>
struct Signature;
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <class Args, std::size_t... I, class Call>
int ReadAndCall(lua_State* L, int first, Call&& call, std::index_sequence<I...>) {
  // Arguments are read in order (braced initialisation), then the call is made.
  auto arguments = std::tuple<decltype(Arg<std::tuple_element_t<I, Args>>::Read(L, first + static_cast<int>(I)))...>{
      Arg<std::tuple_element_t<I, Args>>::Read(L, first + static_cast<int>(I))...};
  using Result = decltype(std::apply(call, std::move(arguments)));
  if constexpr (std::is_void_v<Result>) {
    std::apply(call, std::move(arguments));
    return 0;
  } else {
    return PushResults(L, std::apply(call, std::move(arguments)));
  }
}

template <class T, auto F>
int InvokeMethod(lua_State* L) {
  using Fn = decltype(F);
  if constexpr (std::is_member_function_pointer_v<Fn>) {
    using Args = typename Signature<Fn>::Args;
    T& self = Self<T>(L);
    return ReadAndCall<Args>(
        L, 2, [&self](auto&&... a) -> decltype(auto) { return (self.*F)(std::forward<decltype(a)>(a)...); },
        std::make_index_sequence<std::tuple_size_v<Args>>());
  } else {
    using All = typename Signature<Fn>::Args;  // (T& self, args...)
    T& self = Self<T>(L);
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      using Args = std::tuple<std::tuple_element_t<I + 1, All>...>;
      return ReadAndCall<Args>(
          L, 2, [&self](auto&&... a) -> decltype(auto) { return F(self, std::forward<decltype(a)>(a)...); },
          std::make_index_sequence<sizeof...(I)>());
    }
    (std::make_index_sequence<std::tuple_size_v<All> - 1>());
  }
}

template <auto F>
int InvokeFunction(lua_State* L) {
  using Args = typename Signature<decltype(F)>::Args;
  return ReadAndCall<Args>(
      L, 1, [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); },
      std::make_index_sequence<std::tuple_size_v<Args>>());
}

// A nil object has no events: nil. The face keeps the object's userdata.
template <class T, auto Member>
int InvokeEvent(lua_State* L) {
  PushEventFaceOf(L, lua_isnoneornil(L, 1) ? nullptr : &(Self<T>(L).*Member), 1);
  return 1;
}

}  // namespace detail

// The getter of an attribute giving the face of an object that is itself an
// event; the face keeps the object's userdata alive. For Class::ReadOnly.
template <class T>
int PushSelfEventFace(lua_State* L) {
  PushEventFaceOf(L, &Self<T>(L), 1);
  return 1;
}

// A guarded method wrapper of class T: F is a member function of T (or a
// base), a free function taking T& first, or a lua_CFunction.
template <class T, auto F>
int MethodWrapper(lua_State* L) {
  if constexpr (std::is_same_v<decltype(F), lua_CFunction>) {
    return CallLuaGuarded(L, [L] { return F(L); });
  } else {
    return CallLuaGuarded(L, [L] { return detail::InvokeMethod<T, F>(L); });
  }
}

// A guarded global-function wrapper: arguments from position 1.
template <auto F>
int FunctionWrapper(lua_State* L) {
  if constexpr (std::is_same_v<decltype(F), lua_CFunction>) {
    return CallLuaGuarded(L, [L] { return F(L); });
  } else {
    return CallLuaGuarded(L, [L] { return detail::InvokeFunction<F>(L); });
  }
}

// A guarded constructor: a T made from Args read from position 1, owned by
// the script side.
template <class T, class... Args>
int Construct(lua_State* L) {
  return CallLuaGuarded(L, [L] {
    return detail::ReadAndCall<std::tuple<Args...>>(
        L, 1, [](auto&&... a) { return Owned<T>{new T(std::forward<decltype(a)>(a)...)}; },
        std::index_sequence_for<Args...>());
  });
}

// An overload dispatcher on the number of arguments (the object included).
struct CountCase {
  int count;
  lua_CFunction function;
};
int DispatchByCount(lua_State* L, const char* wrapper, std::initializer_list<CountCase> cases);

// A script class over T.
template <class T>
class Class {
 public:
  Class(const char* scriptName, const char* readable) : m_store(Store()) {
    swig_type_info* type = NameType<T>(readable);
    swig_lua_class& cls = m_store.cls;
    cls.name = scriptName;
    cls.type = type;
    if constexpr (std::is_destructible_v<T>) cls.destructor = Delete<T>;
    if constexpr (calvane::ScriptVisible<T>) cls.typeSlot = &calvane::ScriptType<T>::record;
    type->clientdata = &cls;
    Sync();
  }

  template <auto F>
  Class& Method(const char* name) {
    Insert(m_store.methods, swig_lua_method{name, MethodWrapper<T, F>});
    return *this;
  }
  template <auto Get>
  Class& ReadOnly(const char* name) {
    Insert(m_store.attributes, swig_lua_attribute{name, MethodWrapper<T, Get>, ReadOnlySetter});
    return *this;
  }
  template <auto Get, auto Set>
  Class& Property(const char* name) {
    Insert(m_store.attributes, swig_lua_attribute{name, MethodWrapper<T, Get>, MethodWrapper<T, Set>});
    return *this;
  }
  // A read-only attribute giving the script face of an event member.
  template <auto Member>
  Class& Event(const char* name) {
    lua_CFunction getter = [](lua_State* L) {
      return CallLuaGuarded(L, [L] { return detail::InvokeEvent<T, Member>(L); });
    };
    Insert(m_store.attributes, swig_lua_attribute{name, getter, ReadOnlySetter});
    return *this;
  }
  // Base's members become this class's; objects of T convert to Base and to
  // each further ancestor named (Base's own bases, up the chain). Base's
  // class record is linked whether or not Base is defined yet: its members
  // are read when a metatable is first built, so the order in which classes
  // are defined does not matter (a base that is never defined adds nothing).
  template <class Base, class... Ancestors>
  Class& BaseClass() {
    Cast<T, Base>();
    (Cast<T, Ancestors>(), ...);
    m_store.bases.insert(m_store.bases.end() - 1, &Class<Base>::Store().cls);
    if (const char* name = TypeOf<Base>()->str) m_store.baseNames.insert(m_store.baseNames.end() - 1, name);
    Sync();
    return *this;
  }
  // For a polymorphic family whose root's cast list names every member: the
  // object a method is called on is read as Root and narrowed to T by its
  // dynamic type; a null object or one of another class raises `failure`.
  template <class Root>
  Class& ReadsSelfAs(const char* failure) {
    detail::TypeHolder& holder = detail::HolderOf<T>();
    holder.selfRoot = TypeOf<Root>();
    holder.narrowSelf = [](void* root) -> void* { return dynamic_cast<T*>(static_cast<Root*>(root)); };
    holder.narrowFailure = failure;
    return *this;
  }
  Class& Constructor(lua_CFunction constructor) {
    m_store.cls.constructor = constructor;
    return *this;
  }
  Class& Destructor(void (*destructor)(void*)) {
    m_store.cls.destructor = destructor;
    return *this;
  }
  swig_type_info* Type() const { return m_store.cls.type; }

 private:
  template <class>
  friend class Class;  // a derived class links its base's record

  struct ClassStore {
    swig_lua_class cls{};
    std::vector<swig_lua_method> methods{{nullptr, nullptr}};
    std::vector<swig_lua_attribute> attributes{{nullptr, nullptr, nullptr}};
    std::vector<swig_lua_class*> bases{nullptr};
    std::vector<const char*> baseNames{nullptr};
  };
  static ClassStore& Store() {
    static ClassStore store;
    return store;
  }
  template <class Entry>
  void Insert(std::vector<Entry>& list, Entry entry) {
    list.insert(list.end() - 1, entry);  // before the terminator
    Sync();
  }
  void Sync() {
    m_store.cls.methods = m_store.methods.data();
    m_store.cls.attributes = m_store.attributes.data();
    m_store.cls.bases = m_store.bases.data();
    m_store.cls.base_names = m_store.baseNames.data();
  }

  ClassStore& m_store;
};

// An enumeration: a class with no constructor and no members.
template <class E>
swig_type_info* Enumeration(const char* scriptName, const char* readable) {
  return Class<E>(scriptName, readable).Type();
}

}  // namespace swigrt
