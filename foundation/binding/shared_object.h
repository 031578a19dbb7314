// Script objects made in shared ownership: the constructor of a class whose
// natives take shared references from the object itself
// (boost::enable_shared_from_this), such as query conditions that others
// join. The script object holds one boost::shared_ptr, released when it is
// collected. UI thread only.
#pragma once

#include <memory>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/binding/binding.h"

namespace swigrt {

// A guarded constructor: a new T, default-constructed, owned by a shared pointer that the script holds.
template <class T>
int ConstructShared(lua_State* L) {
  return CallLuaGuarded(L, [L] {
    using Holder = boost::shared_ptr<T>;
    auto holder = std::make_unique<Holder>(boost::make_shared<T>());
    PushObject(
        L, holder->get(), TypeOf<T>(), true, [](void* held) { delete static_cast<Holder*>(held); }, holder.get());
    holder.release();  // the userdata holds it now
    return 1;
  });
}

}  // namespace swigrt
