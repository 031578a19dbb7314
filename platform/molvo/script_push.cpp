/*
 * Wraps native pointers in userdata records and supplies the metatable functions that lead script
 * access back to the native class records. PushScriptObject writes the record and attaches the
 * class metatable, which is built on the first push of that class in a Lua state and reused
 * afterwards. The metatable functions and ConvertScriptObject all recover the record through
 * ToScriptObject, then work from its type.
 */
#include "platform/molvo/script_push.h"

#include <cstring>

#include "platform/lua/guard.h"

namespace molvo::script {

namespace {

constexpr const char* kMetatablesKey = "SWIG";

// Searches depth first: the class's own list, then each base in order with its own bases. A
// derived entry therefore hides a base's entry of the same name, and of two bases the earlier one
// wins.
const swig_lua_attribute* FindAttribute(const swig_lua_class* cls, const char* key) {
  if (!cls) return nullptr;
  for (const swig_lua_attribute* a = cls->attributes; a && a->name; ++a) {
    if (std::strcmp(a->name, key) == 0) return a;
  }
  for (swig_lua_class* const* base = cls->bases; base && *base; ++base) {
    if (const swig_lua_attribute* found = FindAttribute(*base, key)) return found;
  }
  return nullptr;
}

lua_CFunction FindMethod(const swig_lua_class* cls, const char* key) {
  if (!cls) return nullptr;
  for (const swig_lua_method* m = cls->methods; m && m->name; ++m) {
    if (std::strcmp(m->name, key) == 0) return m->func;
  }
  for (swig_lua_class* const* base = cls->bases; base && *base; ++base) {
    if (lua_CFunction found = FindMethod(*base, key)) return found;
  }
  return nullptr;
}

swig_lua_class* ClassOf(lua_State* L, int index) {
  swig_lua_userdata* record = ToScriptObject(L, index);
  return record && record->type ? record->type->clientdata : nullptr;
}

// Attributes of the whole hierarchy are tried before any method, so a base's attribute hides a
// derived class's method of the same name. A getter is called at once with the object; a method is
// returned uncalled, for the script to call. No result reads as nil in the script.
int DefaultIndex(lua_State* L) {
  swig_lua_class* cls = ClassOf(L, 1);
  const char* key = lua_tostring(L, 2);
  if (!cls || !key) return 0;
  if (const swig_lua_attribute* attribute = FindAttribute(cls, key)) {
    lua_pushcfunction(L, attribute->getmethod);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  if (lua_CFunction method = FindMethod(cls, key)) {
    lua_pushcfunction(L, method);
    return 1;
  }
  return 0;
}

int DefaultNewIndex(lua_State* L) {
  swig_lua_class* cls = ClassOf(L, 1);
  const char* key = lua_tostring(L, 2);
  const swig_lua_attribute* attribute = key ? FindAttribute(cls, key) : nullptr;
  // Also covers a value without a class record, since FindAttribute gives null for a null class.
  // The error raised carries nil as its value, not a message.
  if (!attribute) {
    lua_pushnil(L);
    return lua_error(L);
  }
  if (!attribute->setmethod) return luaL_error(L, "Attempt to set immutable variable: %s", key);
  lua_pushcfunction(L, attribute->setmethod);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_call(L, 2, 0);
  return 0;
}

// The parent reference is dropped for borrowed objects too, before ownership is looked at.
int DefaultCollect(lua_State* L) {
  swig_lua_userdata* record = ToScriptObject(L, 1);
  if (!record) return 0;
  if (record->parent) {
    luaL_unref(L, LUA_REGISTRYINDEX, record->parentReference);
    record->parent = nullptr;
  }
  if (!record->own || !record->ptr) return 0;
  // Cleared before the object is let go, so a second run on the same record finds nothing to do.
  record->own = 0;
  if (record->release) {
    record->release(record->releaseArgument);
  } else if (record->type && record->type->clientdata && record->type->clientdata->destructor) {
    record->type->clientdata->destructor(record->ptr);
  }
  return 0;
}

// Two pushes of one object make two userdata, which Lua would otherwise treat as different. Only
// the pointers are compared, not the types.
int DefaultEquals(lua_State* L) {
  swig_lua_userdata* a = ToScriptObject(L, 1);
  swig_lua_userdata* b = ToScriptObject(L, 2);
  lua_pushboolean(L, a && b && a->ptr == b->ptr);
  return 1;
}

void DefaultBuilder(lua_State* L, swig_lua_class*) {
  const struct {
    const char* name;
    lua_CFunction function;
  } entries[] = {{"__index", LuaGuarded<DefaultIndex>},
                 {"__newindex", LuaGuarded<DefaultNewIndex>},
                 {"__gc", DefaultCollect},
                 {"__eq", DefaultEquals}};
  for (const auto& entry : entries) {
    lua_pushcfunction(L, entry.function);
    lua_setfield(L, -2, entry.name);
  }
}

MetatableBuilder metatableBuilder = DefaultBuilder;

// Pushes "SWIG"[class name], making the table and the metatable when missing.
void PushClassMetatable(lua_State* L, swig_lua_class* cls) {
  lua_getfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
  }
  lua_getfield(L, -1, cls->name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, cls->name);
    lua_setfield(L, -2, ".type");
    // The builder finds the new metatable on top of the stack and must leave it there, because the
    // lines below store and return that slot.
    metatableBuilder(L, cls);
    lua_pushvalue(L, -1);
    // With the copy on top, the metatable is at -2 and the "SWIG" table at -3.
    lua_setfield(L, -3, cls->name);
  }
  lua_remove(L, -2);
}

}  // namespace

void PushScriptObject(lua_State* L, void* object, swig_type_info* type, bool own, void (*release)(void*),
                      void* releaseArgument) {
  // `release` is not called on this path.
  if (!object || !type) {
    lua_pushnil(L);
    return;
  }
  // The record is complete before the metatable goes on, so "__gc" cannot meet unset fields.
  auto* record = static_cast<swig_lua_userdata*>(lua_newuserdata(L, sizeof(swig_lua_userdata)));
  *record = swig_lua_userdata{type, own ? 1 : 0, object, nullptr, LUA_NOREF, release, releaseArgument};
  if (type->clientdata) {
    PushClassMetatable(L, type->clientdata);
    lua_setmetatable(L, -2);
  }
}

// Recognises a record by its exact size and not by its metatable, so objects of types without a
// class record are accepted as well.
swig_lua_userdata* ToScriptObject(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(swig_lua_userdata)) return nullptr;
  return static_cast<swig_lua_userdata*>(lua_touserdata(L, index));
}

// A null `expected` accepts any record and gives its pointer unconverted. On failure `*object` is
// null.
bool ConvertScriptObject(lua_State* L, int index, swig_type_info* expected, void** object) {
  *object = nullptr;
  if (lua_isnoneornil(L, index)) return true;
  swig_lua_userdata* record = ToScriptObject(L, index);
  if (!record) return false;
  if (!expected || record->type == expected) {
    *object = record->ptr;
    return true;
  }
  for (swig_cast_info* entry = expected->cast; entry; entry = entry->next) {
    if (entry->type != record->type) continue;
    // Relinks the match as the new head: with A, B, C and a match on C, the list becomes C, A, B.
    // Changing the links during the walk does no harm because the function returns straight after.
    if (entry != expected->cast) {  // to the front: the next lookup finds it first
      if (entry->prev) entry->prev->next = entry->next;
      if (entry->next) entry->next->prev = entry->prev;
      entry->next = expected->cast;
      entry->prev = nullptr;
      expected->cast->prev = entry;
      expected->cast = entry;
    }
    int newMemory = 0;
    *object = entry->converter ? entry->converter(record->ptr, &newMemory) : record->ptr;
    return true;
  }
  return false;
}

// Affects only metatables built from now on; a class already pushed in a state keeps the one it
// has. Set the builder before the first push.
void SetScriptMetatableBuilder(MetatableBuilder builder) { metatableBuilder = builder ? builder : DefaultBuilder; }

}  // namespace molvo::script

void SwigPushNewObject_molvo(lua_State* L, void* object, swig_type_info* type, int own) {
  molvo::script::PushScriptObject(L, object, type, own != 0);
}
