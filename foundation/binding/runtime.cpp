/*
 * Carries native objects into Lua as full userdata and reads them back as typed pointers. A push
 * fills a record and attaches a metatable cached per class name in the registry; the first member
 * access then fills that metatable from the class record, and later accesses are table lookups.
 * Reads go through ObjectOf, which decides whether the object still exists, and Convert, which
 * matches its type against a cast list. Errors start as ScriptError, so code that throws has to
 * run under a guard. Loaded modules, setter choices, type slots and cast lists are shared by the
 * whole process, while metatables belong to one Lua state.
 */
#include "foundation/binding/runtime.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>

#include "foundation/binding/binding.h"
#include "platform/lua/guard.h"

namespace swigrt {

namespace {

constexpr const char* kMetatablesKey = "SWIG";
constexpr const char* kClasslessKey = ".classless";  // no class name begins with a dot
constexpr const char* kModuleRingKey = "swig_runtime_data_type_pointer3";

// The modules opened in this process, for the registry's ring key.
std::vector<const ModuleDefinition*>& LoadedModules() {
  // A function static keeps one address for the whole process, which matters because
  // RegisterModule stores that address in the registry as a light userdata.
  static std::vector<const ModuleDefinition*> modules;
  return modules;
}

// Pushes the registry table "SWIG", made when missing.
void PushMetatables(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  // setfield pops the value it stores, so the copy is stored and the table itself stays on the
  // stack for the caller.
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kMetatablesKey);
}

// --- member tables ---

// The classes whose module lets the read-only setter answer an assignment
// (ReadOnlyAssignment::RunsTheSetter), gathered as modules open.
std::unordered_set<const swig_lua_class*>& ClassesRunningTheSetter() {
  static std::unordered_set<const swig_lua_class*> classes;
  return classes;
}

// The read-only setter of those classes: it discards the value and raises the
// same error, but __newindex does not recognise it and so lets it run.
int RunningReadOnlySetter(lua_State* L) {
  lua_settop(L, 0);
  return ReadOnlySetter(L);
}

// Here cls is the class that declares the attribute, not the one being accessed, so an inherited
// read-only attribute follows the choice made for its base.
lua_CFunction SetterOf(const swig_lua_class* cls, const swig_lua_attribute& attribute) {
  if (attribute.setmethod && attribute.setmethod != ReadOnlySetter) return attribute.setmethod;
  return ClassesRunningTheSetter().contains(cls) ? RunningReadOnlySetter : ReadOnlySetter;
}

// Recurses into the bases before writing its own entries, so later writes replace inherited ones.
// The metatable index must be absolute, because the pushes below would shift a relative one.
void AddMembers(lua_State* L, int metatable, const swig_lua_class* cls) {
  for (swig_lua_class* const* base = cls->bases; base && *base; ++base) AddMembers(L, metatable, *base);
  lua_getfield(L, metatable, ".get");
  lua_getfield(L, metatable, ".set");
  for (const swig_lua_attribute* a = cls->attributes; a && a->name; ++a) {
    lua_pushcfunction(L, a->getmethod);
    // With the function on top, .set is at -2 and .get at -3; storing the getter pops it, so the
    // setter then finds .set at -2 again.
    lua_setfield(L, -3, a->name);
    lua_pushcfunction(L, SetterOf(cls, *a));
    lua_setfield(L, -2, a->name);
  }
  lua_pop(L, 2);
  lua_getfield(L, metatable, ".fn");
  for (const swig_lua_method* m = cls->methods; m && m->name; ++m) {
    lua_pushcfunction(L, m->func);
    lua_setfield(L, -2, m->name);
    // Lua looks for metamethods in the metatable itself, not in .fn, so names such as __tostring
    // are stored there too. A class that defines __eq thereby replaces Equals. Index and NewIndex
    // also find __getitem and __setitem this way.
    if (std::strncmp(m->name, "__", 2) == 0) {
      lua_pushcfunction(L, m->func);
      lua_setfield(L, metatable, m->name);
    }
  }
  lua_pop(L, 1);
}

// Pushes the metatable of the object at 1, its member tables built; false
// (nothing pushed) when it has none or no class.
bool PushMembers(lua_State* L) {
  swig_lua_userdata* record = ToRecord(L, 1);
  if (!record || !record->type || !record->type->clientdata || !lua_getmetatable(L, 1)) return false;
  const int metatable = lua_gettop(L);
  lua_getfield(L, metatable, ".fn");
  // The presence of .fn marks the tables as built. They are filled once per metatable, so changes
  // to a class record or to its setter choice after the first access do not reach this state.
  const bool built = lua_istable(L, -1);
  lua_pop(L, 1);
  if (!built) {
    for (const char* name : {".get", ".set", ".fn"}) {
      lua_newtable(L);
      lua_setfield(L, metatable, name);
    }
    AddMembers(L, metatable, record->type->clientdata);
  }
  return true;
}

// Pushes metatable[table][key] for the key at 2.
void PushMember(lua_State* L, int metatable, const char* table) {
  lua_getfield(L, metatable, table);
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// Looks for a getter, then a method, then __getitem, so an attribute hides a method of the same
// name. Without a match it returns no results, which the script reads as nil.
int Index(lua_State* L) {
  if (!PushMembers(L)) return 0;
  const int metatable = lua_gettop(L);
  PushMember(L, metatable, ".get");
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  lua_pop(L, 1);
  PushMember(L, metatable, ".fn");
  if (!lua_isnil(L, -1)) return 1;
  lua_pop(L, 1);
  lua_getfield(L, metatable, "__getitem");
  if (!lua_isfunction(L, -1)) return 0;
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

int NewIndex(lua_State* L) {
  if (PushMembers(L)) {
    const int metatable = lua_gettop(L);
    PushMember(L, metatable, ".set");
    if (lua_iscfunction(L, -1)) {
      // Compares function addresses before calling anything. RunningReadOnlySetter has a different
      // address, so it falls through to the ordinary call below.
      if (lua_tocfunction(L, -1) == ReadOnlySetter) {
        // A key that is neither a string nor a number gives null here, and the message then ends
        // with an empty name.
        const char* key = lua_tostring(L, 2);
        throw ScriptError(std::string("Attempt to set immutable variable: ") + (key ? key : ""));
      }
      // The setter receives the object as argument 1 and the new value as argument 2; the key is
      // left out.
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 3);
      lua_call(L, 2, 0);
      return 0;
    }
    lua_pop(L, 1);
    lua_getfield(L, metatable, "__setitem");
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, 3);
      lua_call(L, 3, 0);
      return 0;
    }
  }
  lua_pushnil(L);  // an error without a message
  return lua_error(L);
}

// Drops the reference on the parent first, even for objects that are not owned, then destroys or
// releases an owned object.
int Collect(lua_State* L) {
  swig_lua_userdata* record = ToRecord(L, 1);
  if (!record) return 0;
  if (record->parent) {
    luaL_unref(L, LUA_REGISTRYINDEX, record->parentReference);
    record->parent = nullptr;
    record->parentReference = LUA_NOREF;
  }
  if (!record->own || !record->ptr) return 0;
  // Cleared before the release runs, so a second call on the same record cannot release the object
  // twice.
  record->own = 0;
  if (record->release) {
    record->release(record->releaseArgument);
  } else if (record->type && record->type->clientdata && record->type->clientdata->destructor) {
    record->type->clientdata->destructor(record->ptr);
  }
  return 0;
}

// Compares native addresses, not userdata, so two records pushed separately for one object are
// equal. Types are not compared.
int Equals(lua_State* L) {
  swig_lua_userdata* a = ToRecord(L, 1);
  swig_lua_userdata* b = ToRecord(L, 2);
  // A kept object that has gone never equals a live one, even one that took its address.
  lua_pushboolean(L, a && b && a->ptr == b->ptr && (ObjectOf(*a) == nullptr) == (ObjectOf(*b) == nullptr));
  return 1;
}

// Pushes "SWIG"[class name], making the metatable when missing.
void PushClassMetatable(lua_State* L, const swig_lua_class* cls) {
  // The cache key is the class name, so two type records whose classes share a name also share the
  // metatable made first.
  PushMetatables(L);
  lua_getfield(L, -1, cls->name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, cls->name);
    lua_setfield(L, -2, ".type");
    const struct {
      const char* name;
      lua_CFunction function;
    } entries[] = {
        {"__index", LuaGuarded<Index>}, {"__newindex", LuaGuarded<NewIndex>}, {"__gc", Collect}, {"__eq", Equals}};
    for (const auto& entry : entries) {
      lua_pushcfunction(L, entry.function);
      lua_setfield(L, -2, entry.name);
    }
    lua_pushvalue(L, -1);
    // At this point the stack holds "SWIG", the metatable and its copy, so -3 is "SWIG".
    lua_setfield(L, -3, cls->name);
  }
  lua_remove(L, -2);
}

// Pushes the metatable of owned class-less objects: only "__gc".
void PushClasslessMetatable(lua_State* L) {
  PushMetatables(L);
  lua_getfield(L, -1, kClasslessKey);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, Collect);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, kClasslessKey);
  }
  lua_remove(L, -2);
}

// The hold serves as the argument of both release and alive. The parent fields start empty;
// PushItemOf fills them.
swig_lua_userdata* NewRecord(lua_State* L, const calvane::SwigScriptObject& object) {
  auto* record = static_cast<swig_lua_userdata*>(lua_newuserdata(L, sizeof(swig_lua_userdata)));
  *record = swig_lua_userdata{object.type, object.own ? 1 : 0, object.object, nullptr,
                              LUA_NOREF,   object.release,     object.hold,   object.alive};
  return record;
}

// --- runtime globals ---

int SwigType(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) {
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
  }
  swig_lua_userdata* record = ToRecord(L, 1);
  lua_pushstring(L, record && record->type && record->type->str ? record->type->str : "userdata (unknown type)");
  return 1;
}

// Returns no result unless both arguments are userdata. A light userdata gets past this test but
// has no record, so it compares as false.
int SwigEquals(lua_State* L) {
  if (!lua_isuserdata(L, 1) || !lua_isuserdata(L, 2)) return 0;
  return Equals(L);
}

// Collect then skips both the release function and the destructor, but still drops the reference
// on a parent.
int SwigDisown(lua_State* L) {
  if (swig_lua_userdata* record = ToRecord(L, 1)) record->own = 0;
  return 0;
}

}  // namespace

void ThrowInvalidArgument(int position) { throw ScriptError("Invalid argument " + std::to_string(position)); }

void ThrowNoMatchingOverload(const char* wrapper) {
  throw ScriptError(std::string("No matching function for overloaded '") + wrapper + "'");
}

void ThrowExpected(const char* function, const swig_type_info* expected, int position) {
  const char* typeName = expected && expected->str ? expected->str : "void*";
  throw ScriptError(std::string("Error in ") + function + ", expected a " + typeName + " at argument number " +
                    std::to_string(position) + "\n");
}

void PushScriptObject(lua_State* L, const calvane::SwigScriptObject& object) {
  if (!object.object || !object.type) {
    // The caller has handed over its share, and without a userdata no collection would ever
    // release it.
    if (object.own && object.release) object.release(object.hold);  // nothing will hold it
    lua_pushnil(L);
    return;
  }
  NewRecord(L, object);
  if (object.type->clientdata) {
    PushClassMetatable(L, object.type->clientdata);
    lua_setmetatable(L, -2);
  } else if (object.own && object.release) {
    PushClasslessMetatable(L);  // no members, but the object is released when collected
    lua_setmetatable(L, -2);
  }
}

void PushObject(lua_State* L, void* object, swig_type_info* type, bool own, void (*release)(void*),
                void* releaseArgument) {
  PushScriptObject(L, calvane::SwigScriptObject{type, object, own, release, releaseArgument});
}

void PushItemOf(lua_State* L, const calvane::SwigScriptObject& object, int containerIndex) {
  // Makes a relative index absolute before the push moves the top: with three values on the stack,
  // -1 becomes 3 + -1 + 1 = 3.
  containerIndex = containerIndex > 0 ? containerIndex : lua_gettop(L) + containerIndex + 1;
  if (!ToRecord(L, containerIndex)) {
    if (object.own && object.release) object.release(object.hold);  // nothing will hold it
    throw ScriptError("SWIG_Lua_NewDepPointerObj: invalid object at index " + std::to_string(containerIndex));
  }
  PushScriptObject(L, object);
  swig_lua_userdata* record = ToRecord(L, -1);
  if (!record) return;  // nil: no parent
  lua_pushvalue(L, containerIndex);
  // luaL_ref pops the copy of the container, leaving the item on top. The reference keeps the
  // container's userdata from being collected, so the raw parent pointer stays valid.
  record->parentReference = luaL_ref(L, LUA_REGISTRYINDEX);
  record->parent = lua_touserdata(L, containerIndex);
}

// Passes no release function, which is how ObjectOf tells a part from an item holding its own
// share.
void PushDependent(lua_State* L, void* object, swig_type_info* type, int containerIndex) {
  PushItemOf(L, calvane::SwigScriptObject{type, object, false}, containerIndex);
}

// Recognises a record by full userdata type and exact size, without looking at the metatable, so
// records without a class are accepted too.
swig_lua_userdata* ToRecord(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(swig_lua_userdata)) return nullptr;
  return static_cast<swig_lua_userdata*>(lua_touserdata(L, index));
}

// Follows the parents of parts recursively: a part of a part of a watched object reads as null
// once the watched object is gone.
void* ObjectOf(const swig_lua_userdata& record) {
  if (record.alive && !record.alive(record.releaseArgument)) return nullptr;
  const bool part = !record.release;  // an item with a share of its own outlives its container's end
  if (part && record.parent && !ObjectOf(*static_cast<const swig_lua_userdata*>(record.parent))) return nullptr;
  return record.ptr;
}

// A matching record whose object is gone still succeeds, with a null object, so callers that need
// a live object must check for null as ReadSelf does.
bool Convert(lua_State* L, int index, swig_type_info* expected, void** object) {
  *object = nullptr;
  if (lua_isnoneornil(L, index)) return true;
  swig_lua_userdata* record = ToRecord(L, index);
  if (!record) return false;
  void* live = ObjectOf(*record);
  if (!expected) {
    *object = live;
    return true;
  }
  for (swig_cast_info* entry = expected->cast; entry; entry = entry->next) {
    if (entry->type != record->type) continue;
    // Any entry but the first has a prev, which AddCast sets. Finding C in the list A, B, C leaves
    // C, A, B.
    if (entry != expected->cast) {  // to the front: the next lookup finds it first
      entry->prev->next = entry->next;
      if (entry->next) entry->next->prev = entry->prev;
      entry->next = expected->cast;
      entry->prev = nullptr;
      expected->cast->prev = entry;
      expected->cast = entry;
    }
    int newMemory = 0;
    *object = entry->converter && live ? entry->converter(live, &newMemory) : live;
    return true;
  }
  return false;
}

void* ReadObject(lua_State* L, int index, swig_type_info* expected) {
  void* object = nullptr;
  if (!Convert(L, index, expected, &object)) ThrowInvalidArgument(index);
  return object;
}

void* ReadSelf(lua_State* L, swig_type_info* expected) {
  void* object = ReadObject(L, 1, expected);
  // Reached with null for nil and for an object that is gone; both raise the same error as a wrong
  // type.
  if (!object) ThrowInvalidArgument(1);
  return object;
}

// Adding the same derived type again changes nothing, and the first converter stays. New entries
// go to the end with both links set, as the reordering in Convert requires.
void AddCast(swig_type_info* base, swig_type_info* derived, swig_converter_func converter) {
  for (swig_cast_info* entry = base->cast; entry; entry = entry->next) {
    if (entry->type == derived) return;
  }
  auto* entry = new swig_cast_info{derived, converter, nullptr, nullptr};  // lives as long as the type
  swig_cast_info* last = base->cast;
  while (last && last->next) last = last->next;
  if (last) {
    last->next = entry;
    entry->prev = last;
  } else {
    base->cast = entry;
  }
}

// Builds the mangled form from the text before the first '|'. For example, "A::B<int,C *> *" gives
// "_p_A__BTint_C_p_t".
std::string MangledName(const char* readable) {
  std::string mangled = "_p_";
  std::string_view text(readable);
  text = text.substr(0, text.find('|'));
  // The "_p_" prefix already stands for the outermost pointer, so its star is removed; inner stars
  // become "_p" below.
  if (text.ends_with(" *")) text.remove_suffix(2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
      mangled += "__";
      ++i;
    } else if (c == '<') {
      mangled += 'T';
    } else if (c == '>') {
      mangled += "_t";
    } else if (c == ',') {
      mangled += '_';
    } else if (c == '*') {
      mangled += "_p";
    } else if (c != ' ') {
      mangled += c;
    } else if (i > 0 && i + 1 < text.size() && std::isalnum(static_cast<unsigned char>(text[i - 1])) &&
               (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_')) {
      mangled += '_';  // between two words: "unsigned __int64"
    }
  }
  return mangled;
}

// Counts the values on the stack, including explicit nils and, for a method call, the object
// itself. The first case with that count wins; argument types play no part.
int DispatchByCount(lua_State* L, const char* wrapper, std::initializer_list<CountCase> cases) {
  const int count = lua_gettop(L);
  for (const CountCase& candidate : cases) {
    if (candidate.count == count) return candidate.function(L);
  }
  ThrowNoMatchingOverload(wrapper);
}

// Its address also serves as a marker that SetterOf and NewIndex compare against.
int ReadOnlySetter(lua_State* L) {
  lua_pushstring(L, "This variable is immutable");
  return lua_error(L);
}

namespace {

// Sets swig_type, swig_equals and swig_disown in the table at `target`.
void SetRuntimeFunctions(lua_State* L, int target) {
  const struct {
    const char* name;
    lua_CFunction function;
  } functions[] = {{"swig_type", SwigType}, {"swig_equals", SwigEquals}, {"swig_disown", SwigDisown}};
  for (const auto& function : functions) {
    lua_pushcfunction(L, function.function);
    lua_setfield(L, target, function.name);
  }
}

// Enters the module into the ring of loaded modules, then its functions,
// constructors and constants into the table at `target`.
void RegisterModule(lua_State* L, const ModuleDefinition& module, int target) {
  std::vector<const ModuleDefinition*>& loaded = LoadedModules();
  // The list keeps the definition's address, so the definition must outlive this call. Opening the
  // module in another state adds no second entry.
  if (std::find(loaded.begin(), loaded.end(), &module) == loaded.end()) loaded.push_back(&module);
  if (module.readOnlyAssignment == ReadOnlyAssignment::RunsTheSetter) {
    for (swig_type_info* type : module.types) {
      if (type->clientdata) ClassesRunningTheSetter().insert(type->clientdata);
    }
  }
  lua_pushlightuserdata(L, &loaded);
  lua_setfield(L, LUA_REGISTRYINDEX, kModuleRingKey);

  for (const swig_lua_method& function : module.functions) {
    lua_pushcfunction(L, function.func);
    lua_setfield(L, target, function.name);
  }
  for (swig_type_info* type : module.types) {
    swig_lua_class* cls = type->clientdata;
    if (!cls) continue;
    if (cls->constructor) {
      lua_pushcfunction(L, cls->constructor);
      lua_setfield(L, target, cls->name);
    }
    // The slot is written only while null, so the first type registered for it stays.
    if (cls->typeSlot && !*cls->typeSlot) *cls->typeSlot = type;
  }
  // Constants come last, so one that shares its name with a function or constructor replaces it in
  // the target table.
  for (const Constant& constant : module.constants) {
    lua_pushnumber(L, static_cast<lua_Number>(constant.value));
    lua_setfield(L, target, constant.name.c_str());
  }
}

}  // namespace

void OpenRuntimeGlobals(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  SetRuntimeFunctions(L, lua_gettop(L));
  lua_pop(L, 1);
}

int OpenModule(lua_State* L, const ModuleDefinition& module) {
  const int below = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  const int globals = lua_gettop(L);
  SetRuntimeFunctions(L, globals);
  RegisterModule(L, module, globals);
  lua_pop(L, 1);
  // With the globals popped, the top is again whatever was there on entry. Called by require with
  // the module name, this returns that name.
  return below > 0 ? 1 : 0;
}

// Each call makes a fresh table, but the type slots and setter choices it registers remain
// process-wide.
int OpenModuleTable(lua_State* L, const ModuleDefinition& module) {
  lua_newtable(L);
  const int table = lua_gettop(L);
  SetRuntimeFunctions(L, table);
  RegisterModule(L, module, table);
  return 1;
}

}  // namespace swigrt
