// The script-binding runtime: how native objects live in a Lua state.
//
// One runtime serves every bindings module and the engine's own script face:
//  - objects are pushed in the holds of foundation/script/script_object.h:
//    owned (own 1: collection runs the class destructor or the release
//    function), shared or counted (own 1 with a release function that drops
//    the share), watched (a life token: the object reads as null once it is
//    gone), borrowed until exit (own 0), and dependent (own 0, a part of its
//    container, keeping the container's userdata alive through a registry
//    reference, and gone when the container is gone);
//  - one metatable per script class, kept in the registry table "SWIG" under
//    the class name (".type" holds the name); its member tables ".get",
//    ".set" and ".fn" are built on the first member access, bases first, so
//    a class's own member hides a base member of the same name;
//  - assigning a read-only attribute raises "Attempt to set immutable
//    variable: <name>" without calling anything, unless the module that
//    defines the attribute's class lets the read-only setter answer
//    (ReadOnlyAssignment::RunsTheSetter): then it raises "This variable is
//    immutable", as the read-only setter does when called directly;
//  - object arguments convert through the expected type's cast list (the
//    entry found moves to the front); a failure raises "Invalid argument %d";
//  - the runtime globals `swig_type`, `swig_equals` and `swig_disown`;
//  - opening a module registers its functions, constructors and integer
//    constants as globals, or in a module table for `require`.
//
// Errors reach scripts as Lua errors with exactly the texts below; every C
// function here is guarded (C++ exceptions become Lua errors).
// UI thread only, like every Lua state.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/binding/records.h"
#include "foundation/script/script_object.h"
#include "platform/lua/lua.h"

namespace swigrt {

// A script error with a fixed message, raised as a Lua error by the guard.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Invalid argument %d".
[[noreturn]] void ThrowInvalidArgument(int position);
// "No matching function for overloaded '<wrapper>'".
[[noreturn]] void ThrowNoMatchingOverload(const char* wrapper);
// "Error in %s, expected a %s at argument number %d\n".
[[noreturn]] void ThrowExpected(const char* function, const swig_type_info* expected, int position);

// --- pushing ---
// Pushes a script object as it says it is held; nil for a null object or type.
void PushScriptObject(lua_State* L, const calvane::SwigScriptObject& object);
// Pushes (object, type) in the given mode; nil for a null object or type.
// An owned object of a type without a class still gets released when its
// release function is given (a metatable holding only "__gc").
void PushObject(lua_State* L, void* object, swig_type_info* type, bool own, void (*release)(void*) = nullptr,
                void* releaseArgument = nullptr);
// Pushes `object`, a part of the object at `containerIndex` that lives as
// long as it does (a member, never an element a collection may drop), with
// that userdata as its parent, kept alive while the object's userdata lives.
// Raises "SWIG_Lua_NewDepPointerObj: invalid object at index %d" when that
// value is not an object userdata.
void PushDependent(lua_State* L, void* object, swig_type_info* type, int containerIndex);
// Pushes `object` (an item taken from the container at `containerIndex`) as
// it says it is held, with that container's userdata as its parent, kept
// alive until the item's userdata is collected; nil has no parent. The same
// error as PushDependent when the container is not an object userdata.
void PushItemOf(lua_State* L, const calvane::SwigScriptObject& object, int containerIndex);

// --- reading ---
// The record at `index`, or null when the value is not an object userdata.
swig_lua_userdata* ToRecord(lua_State* L, int index);
// The object of a record: null once a watched object (or its parent) is gone.
void* ObjectOf(const swig_lua_userdata& record);
// Reads an object argument of `expected` type (null: any type): nil gives
// null (true); a record whose type stands in the cast list gives its object,
// converted (true); anything else false.
bool Convert(lua_State* L, int index, swig_type_info* expected, void** object);
// The same, throwing "Invalid argument <index>" on failure.
void* ReadObject(lua_State* L, int index, swig_type_info* expected);
// The same, also for nil: the object a method is called on must exist.
void* ReadSelf(lua_State* L, swig_type_info* expected);

// --- types and classes ---
// Adds `derived` to the cast list of `base` with `converter` (null: same address).
void AddCast(swig_type_info* base, swig_type_info* derived, swig_converter_func converter);
// The setter every read-only attribute carries: raises "This variable is immutable".
int ReadOnlySetter(lua_State* L);

// What assigning a read-only attribute of a module's classes raises.
enum class ReadOnlyAssignment {
  NamesTheAttribute,  // "Attempt to set immutable variable: <name>"; nothing is called
  RunsTheSetter,      // the read-only setter runs: "This variable is immutable"
};

// --- modules ---
// A module's integer constant; modules declare theirs in a constant table
// (foundation/binding/constant_table.h).
struct Constant {
  std::string name;
  lua_Integer value;
};

struct ModuleDefinition {
  const char* name;
  std::vector<swig_type_info*> types;
  std::vector<swig_lua_method> functions;  // global functions, by name
  std::vector<Constant> constants;
  // Decides for the classes of `types` (not for the bases they inherit).
  ReadOnlyAssignment readOnlyAssignment = ReadOnlyAssignment::NamesTheAttribute;
};

// Opens `module` into the globals of L: the runtime globals, the module's
// functions, the constructors of its classes under their class names, the
// static type slots of its classes, then the constants. Returns the number
// of results for a loader (the value below, such as `require`'s name).
int OpenModule(lua_State* L, const ModuleDefinition& module);

// Opens `module` into a new table, the module table of a `require`d module:
// the runtime's swig_type, swig_equals and swig_disown, the module's
// functions, constructors and constants. Leaves the table on the stack and
// returns 1. Its classes serve every state, as with OpenModule.
int OpenModuleTable(lua_State* L, const ModuleDefinition& module);

// Sets the globals "swig_type", "swig_equals" and "swig_disown".
void OpenRuntimeGlobals(lua_State* L);

}  // namespace swigrt
