// Native objects handed to scripts, and how a script holds them.
//
// A `calvane::SwigScriptObject` names a native object together with its
// script type record (the record the bindings' runtime keeps per native type)
// and how the script object holds it. Pushing it creates the script object
// through the engine's push operation, which the engine installs at start-up
// with `SetSwigPushNewObject`. Until then (and in tests) an object is pushed
// as a light userdata of its pointer, so scripts can hand it back and compare
// it but reach no members.
//
// The lifetime rule: a script object keeps alive exactly what it reads, for
// as long as the script keeps it, whatever else happens to the object's
// source. The ways to hold below are the only ones:
//  - `ScriptOwned`: the script object owns the object (a copy, a new object).
//  - `ScriptShared`: it holds a share (std or boost shared_ptr, or an intrusive
//    reference) of the object.
//  - `ScriptWatched`: an object owned elsewhere that announces its end through a
//    life token (a std::shared_ptr<T*> the object clears when it goes, as
//    engine assets do); once it is gone the script object reads as null, so
//    every use is a clean "object is gone" error.
//  - `ScriptUntilExit`: borrowed, only for objects that live until the process
//    ends (the application, the singletons); the name says why it is safe.
//
// `ScriptType<T>` is the static type slot of a script-visible class T: a
// class becomes script-visible by specialising it,
//   template <> struct calvane::ScriptType<Page> : calvane::ScriptTypeSlot<Page> {};
// and the bindings fill `record` when their module registers the class.
//
// UI thread only.
#pragma once

#include <concepts>
#include <memory>
#include <utility>

#include "foundation/script/intrusive.h"
#include "platform/lua/lua.h"

struct swig_type_info;  // the script type record of the bindings' runtime

namespace calvane {

struct SwigScriptObject {
  swig_type_info* type = nullptr;  // null: there is no object
  void* object = nullptr;
  bool own = false;  // the script side deletes the object (or releases `hold`) when its userdata is collected
  // When set, collecting the userdata calls release(hold) instead of deleting the object.
  void (*release)(void* hold) = nullptr;
  void* hold = nullptr;
  // When set, the object is gone once alive(hold) turns false.
  bool (*alive)(const void* hold) = nullptr;

  // Pushes the object, or nil when there is no type record.
  void Push(lua_State* L) const;
};

// Pushes a new script object.
using SwigPushNewObjectFunction = void (*)(lua_State* L, const SwigScriptObject& object);

// Installs the engine's push operation; null restores the light-userdata default.
void SetSwigPushNewObject(SwigPushNewObjectFunction push);

// --- the ways to hold ---

// The script side owns `object` (a new object or a copy) and deletes it.
template <class T>
SwigScriptObject ScriptOwned(swig_type_info* type, T* object) {
  return {type, object, true, [](void* hold) { delete static_cast<T*>(hold); }, object};
}

// The script side holds a copy of the smart pointer `share` (std or boost
// shared_ptr) for as long as it keeps `object` (by default the share's
// target; a share of a base or of an owner keeps a part alive too).
template <class Pointer>
SwigScriptObject ScriptShared(swig_type_info* type, Pointer share, const void* object) {
  if (!share || !object) return {};
  auto* hold = new Pointer(std::move(share));
  return {type, const_cast<void*>(object), true, [](void* h) { delete static_cast<Pointer*>(h); }, hold};
}
template <class Pointer>
SwigScriptObject ScriptShared(swig_type_info* type, Pointer share) {
  const void* object = share.get();
  return ScriptShared(type, std::move(share), object);
}

// The script side holds one reference of a counted object; `counted` is its
// IntrusiveCounted part.
inline SwigScriptObject ScriptCounted(swig_type_info* type, void* object, IntrusiveCounted* counted) {
  if (!object || !counted) return {};
  IntrusiveAddRef(counted);
  return {type, object, true, IntrusiveReleaseFunction, counted};
}

// The script side watches `object` through its life token (a shared
// pointer whose target the object clears, to null or false, when it goes).
template <class T>
SwigScriptObject ScriptWatched(swig_type_info* type, void* object, const std::shared_ptr<T>& lifeToken) {
  using Token = std::shared_ptr<T>;
  if (!object || !lifeToken) return {};
  return {type,
          object,
          true,
          [](void* h) { delete static_cast<Token*>(h); },
          new Token(lifeToken),
          [](const void* h) { return static_cast<bool>(**static_cast<const Token*>(h)); }};
}

// A base giving an object owned elsewhere (by a script object, a page, a
// result) its life token: scripts handed such an object watch it (the
// script value traits do so for every class that has GetLifeToken).
class Watchable {
 public:
  Watchable() = default;
  Watchable(const Watchable&) {}  // a copy is a new object with a token of its own
  Watchable& operator=(const Watchable&) { return *this; }
  ~Watchable() { *life_ = false; }

  const std::shared_ptr<bool>& GetLifeToken() const { return life_; }

 private:
  std::shared_ptr<bool> life_ = std::make_shared<bool>(true);
};

// Borrowed: `object` lives until the process ends.
inline SwigScriptObject ScriptUntilExit(swig_type_info* type, void* object) { return {type, object, false}; }

template <class T>
struct ScriptType;  // specialised for each script-visible class

template <class T>
struct ScriptTypeSlot {
  static inline swig_type_info* record = nullptr;
};

// The slot of a class whose objects live until the process ends: handed to
// handlers borrowed.
template <class T>
struct ScriptSingletonSlot : ScriptTypeSlot<T> {
  static constexpr bool livesUntilExit = true;
};

template <class T>
concept ScriptVisible = requires {
  { ScriptType<T>::record } -> std::convertible_to<swig_type_info*>;
};

}  // namespace calvane
