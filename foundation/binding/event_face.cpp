/*
 * Gives scripts Connect and Disconnect on an event's face. The type record and its class are named
 * from the same string, so whichever is set up first, the record reads the same.
 */
#include "foundation/binding/event_face.h"

#include <optional>
#include <utility>

#include "foundation/binding/binding.h"

namespace swigrt {

namespace {

using calvane::detail::ILuaEvent;

constexpr const char* kTypeName = "calvane::detail::ILuaEvent *";

// (face, fn [, self]): a nil or absent self is the form without one.
bool Connect(ILuaEvent& face, LuaObject function, std::optional<LuaObject> self) {
  return self ? face.Connect(std::move(function), std::move(*self)) : face.Connect(std::move(function));
}

bool Disconnect(ILuaEvent& face, LuaObject function, std::optional<LuaObject> self) {
  return self ? face.Disconnect(std::move(function), std::move(*self)) : face.Disconnect(std::move(function));
}

}  // namespace

swig_type_info* EventFaceType() {
  static swig_type_info* const type = NameType<ILuaEvent>(kTypeName);
  return type;
}

void DefineEventFaceClass() {
  // The static's initialiser runs on the first call only; a second run would insert both methods
  // into the class's list again.
  static const bool defined = [] {
    Class<ILuaEvent>("ILuaEvent", kTypeName).Method<Connect>("Connect").Method<Disconnect>("Disconnect");
    return true;
  }();
  (void)defined;
}

}  // namespace swigrt
