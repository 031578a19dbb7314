// A list for script tests: 100 engine pixels wide, items 50 high, in a movie,
// handed to a test's Lua state as the global "list" (borrowed: the test keeps
// the list alive while scripts use it).
#pragma once

#include <cstdint>

#include "foundation/binding/binding.h"
#include "molvo/list.h"
#include "molvo/movie.h"

namespace swigtest {

inline void ShowScriptList(lua_State* L, molvo::List& list, molvo::Movie* movie, std::int32_t height = 200) {
  list.SetSize(100, height);
  list.SetItemHeight(50);
  list.SetContext(movie);
  swigrt::PushObject(L, &list, swigrt::TypeOf<molvo::List>(), false);
  lua_setglobal(L, "list");
}

}  // namespace swigtest
