// Loading libraries by name and finding their functions (LoadLibrary,
// FreeLibrary, GetProcAddress by name and by ordinal).
//
// Production face. Three kinds of library answer a name (matched without
// regard to case):
//  - the libraries the system loads for their side effects alone
//    ("WMA9ProDecoder.dll"): there is nothing to load on this machine, so
//    loading one only counts a use, and they have no functions;
//  - outside libraries (operator and feed providers, ...) mapped in the
//    library table to a shared library of ours (MapLibrary): the first load
//    opens it with dlopen, later loads of the same name share it;
//  - while a test face lives, the stand-in libraries it registers
//    (test_control.h), which come before the table.
// Any other name loads nothing (a null handle), which callers treat as a
// library that is not installed; so is a mapped file that does not open.
//
// Functions: by name, the exported symbol of that name; when there is none,
// the library's name table may map the name (a decorated name such as
// "?Open@@YAHXZ") to the symbol to use. By ordinal n, a shared library of ours
// exports the C symbol "lumvik_ordinal_<n>". A function that is not there is
// null. The caller casts the address to the signature it knows (ProcAs).
//
// Each load counts one use; FreeLibrary gives it back, and the last one
// closes a shared library. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace library {

using HMODULE = std::uintptr_t;  // 0 is none
using FARPROC = void (*)();      // null is none

// The module of `name` ("WMA9ProDecoder.dll"), or 0 when it cannot be loaded.
HMODULE LoadLibrary(std::u16string_view name);
// Gives back one use of a module; false for a handle that is not loaded.
bool FreeLibrary(HMODULE module);

// A function of a loaded module, or null (also for a handle not loaded).
FARPROC GetProcAddress(HMODULE module, std::u16string_view name);
FARPROC GetProcAddress(HMODULE module, std::uint16_t ordinal);

// A found function as the signature the caller knows; null stays null.
template <class Function>
Function ProcAs(FARPROC address) {
  return reinterpret_cast<Function>(address);
}

// The library table: from now on `name` loads `sharedObject` (a path under the
// build or the installation). A second call for the same name replaces the
// first; modules already loaded keep what they opened.
void MapLibrary(std::u16string_view name, std::filesystem::path sharedObject);
// `name` loads nothing again; its name table is forgotten.
void UnmapLibrary(std::u16string_view name);
// The name table of the mapped library `name`: asking it for `alias` finds the
// exported `symbol`. Nothing for a name not mapped.
void MapFunctionName(std::u16string_view name, std::u16string_view alias, std::string symbol);

// The C symbol that exports ordinal `ordinal` from a shared library of ours.
std::string OrdinalSymbol(std::uint16_t ordinal);

}  // namespace library
