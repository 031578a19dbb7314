/*
 * Routes pushes through one replaceable function pointer, which starts as a light-userdata
 * fallback.
 */
#include "foundation/script/script_object.h"

namespace calvane {

namespace {

void PushLightUserdata(lua_State* L, const SwigScriptObject& object) {
  if (object.object) {
    lua_pushlightuserdata(L, object.object);
  } else {
    lua_pushnil(L);
  }
  if (object.own && object.release) object.release(object.hold);  // nothing keeps it
}

SwigPushNewObjectFunction pushNewObject = PushLightUserdata;

}  // namespace

void SetSwigPushNewObject(SwigPushNewObjectFunction push) { pushNewObject = push ? push : PushLightUserdata; }

void SwigScriptObject::Push(lua_State* L) const {
  // The installed function never sees an object without a type record, so an owned hold is
  // released here or it would leak.
  if (!type) {
    if (own && release) release(hold);
    lua_pushnil(L);
    return;
  }
  pushNewObject(L, *this);
}

}  // namespace calvane
