#include "foundation/script/script_object.h"

namespace calvane {

namespace {

void PushLightUserdata(lua_State* L, void* object, swig_type_info*, int) {
  if (object) {
    lua_pushlightuserdata(L, object);
  } else {
    lua_pushnil(L);
  }
}

SwigPushNewObjectFunction pushNewObject = PushLightUserdata;

}  // namespace

void SetSwigPushNewObject(SwigPushNewObjectFunction push) {
  pushNewObject = push ? push : PushLightUserdata;
}

void SwigScriptObject::Push(lua_State* L) const {
  if (!type) {
    lua_pushnil(L);
    return;
  }
  pushNewObject(L, object, type, own ? 1 : 0);
}

}  // namespace calvane
