// The Lua 5.1 C interface, as the system includes it.
//
// Debian's C++ build of Lua: a Lua error unwinds C++ frames as an exception,
// so destructors of native values on the stack run. Every file that talks to
// Lua includes this header and links lumvik_lua.
#pragma once

#include <lua5.1/lua.hpp>
