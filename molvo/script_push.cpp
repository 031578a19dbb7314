/*
 * Forwards the engine's push, read and convert calls to the shared swigrt runtime, so both ways of
 * pushing take the same path. The int `own` of the global entry becomes a bool, and that entry
 * names no release function.
 */
#include "molvo/script_push.h"

#include "foundation/binding/runtime.h"

namespace molvo::script {

void PushScriptObject(lua_State* L, void* object, swig_type_info* type, bool own, void (*release)(void*),
                      void* releaseArgument) {
  swigrt::PushObject(L, object, type, own, release, releaseArgument);
}

swig_lua_userdata* ToScriptObject(lua_State* L, int index) { return swigrt::ToRecord(L, index); }

bool ConvertScriptObject(lua_State* L, int index, swig_type_info* expected, void** object) {
  return swigrt::Convert(L, index, expected, object);
}

}  // namespace molvo::script

void SwigPushNewObject_molvo(lua_State* L, void* object, swig_type_info* type, int own) {
  swigrt::PushObject(L, object, type, own != 0);
}
