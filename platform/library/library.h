// Loading the platform's libraries by name (LoadLibrary, FreeLibrary).
//
// Production face. The libraries the system loads for their side effects
// alone are known by name (without regard to case) and have nothing to load
// on this machine: loading one gives a module handle and counts a use,
// freeing it gives the use back. Any other name loads nothing (a null
// handle), which callers treat as a library that is not installed.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace library {

using HMODULE = std::uintptr_t;  // 0 is none

// The module of `name` ("WMA9ProDecoder.dll"), or 0 when it cannot be loaded.
HMODULE LoadLibrary(std::u16string_view name);
// Gives back one use of a module; false for a handle that is not loaded.
bool FreeLibrary(HMODULE module);

}  // namespace library
