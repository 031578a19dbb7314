/*
 * Holds Lua values for native code as handles that, NaN aside, share one entry per value. An entry
 * is a userdata kept in a registry table under its value, and it owns a registry reference that
 * keeps the value alive. Handles sit in a ring headed by the entry: joining links one in, and the
 * last to leave releases the reference. When the entry is collected first, as on closing the
 * state, its finalizer empties the remaining handles, so their destructors find nothing to
 * release.
 */
#include "foundation/script/lua_object.h"

#include <cmath>
#include <new>

namespace {

// Its address is the registry key of the metatable that all entries share.
const char entryMetatableKey = 0;

bool IsNaN(lua_State* L, int index) { return lua_type(L, index) == LUA_TNUMBER && std::isnan(lua_tonumber(L, index)); }

// Fixes a relative index before later pushes shift it: with 5 slots in use, -2 becomes 5 - 2 + 1 =
// 4. Pseudo-indices such as LUA_REGISTRYINDEX pass through.
int AbsoluteIndex(lua_State* L, int index) {
  return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// Pushes the table of entries, made and stored on first use when `create`;
// pushes nil when it is missing and not to be made.
void PushEntryTable(lua_State* L, bool create) {
  lua_pushstring(L, LuaObjectTable::kTableKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1) || !create) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, LuaObjectTable::kTableKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void PushEntryMetatable(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&entryMetatableKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, "__gc");
  lua_pushcfunction(L, LuaObjectTable::CollectEntry);
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, const_cast<char*>(&entryMetatableKey));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes a new entry userdata for the value at `index` (absolute).
LuaObjectEntry* NewEntry(lua_State* L, int index) {
  LuaStateContext* context = lua_getawesomedata(L);
  // A coroutine may be collected while the entry lives, so the context's state is preferred to the
  // calling one.
  lua_State* mainState = (context && context->state) ? context->state : L;

  int type = lua_type(L, index);
  lua_pushvalue(L, index);
  int reference = luaL_ref(L, LUA_REGISTRYINDEX);

  auto* entry = static_cast<LuaObjectEntry*>(lua_newuserdata(L, sizeof(LuaObjectEntry)));
  new (entry) LuaObjectEntry{mainState, reference, type, {}};
  entry->handles.previous = entry->handles.next = &entry->handles;
  PushEntryMetatable(L);
  lua_setmetatable(L, -2);
  return entry;
}

// Pushes the table key of an entry: its value, or for NaN the entry's own address.
void PushTableKey(lua_State* L, int reference, LuaObjectEntry* entry) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
  // Lua raises an error when NaN is stored as a key; this substitute must match the one GetEntry
  // stores under.
  if (IsNaN(L, -1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, entry);
  }
}

}  // namespace

namespace LuaObjectTable {

LuaObjectEntry* GetEntry(lua_State* L, int index) {
  index = AbsoluteIndex(L, index);
  if (lua_isnoneornil(L, index)) return nullptr;
  luaL_checkstack(L, 8, "LuaObjectTable::GetEntry");

  PushEntryTable(L, true);
  bool isNaN = IsNaN(L, index);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);  // never found for NaN
  if (lua_isuserdata(L, -1)) {
    auto* entry = static_cast<LuaObjectEntry*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return entry;
  }
  lua_pop(L, 1);

  LuaObjectEntry* entry = NewEntry(L, index);
  if (isNaN) {
    lua_pushlightuserdata(L, entry);
  } else {
    lua_pushvalue(L, index);
  }
  lua_insert(L, -2);
  lua_rawset(L, -3);  // table[key] = entry
  lua_pop(L, 1);
  return entry;
}

void ReleaseEntry(LuaObjectEntry* entry) {
  if (!entry || !entry->state) return;
  lua_State* L = entry->state;
  int reference = entry->reference;
  // Cleared before the table lets go, since the userdata may be collected once nothing refers to
  // it; a repeated release then returns at the top.
  entry->state = nullptr;
  entry->reference = -1;
  entry->type = -1;

  luaL_checkstack(L, 3, "LuaObjectTable::ReleaseEntry");
  PushEntryTable(L, false);
  if (lua_istable(L, -1)) {
    PushTableKey(L, reference, entry);
    lua_pushnil(L);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  // Freed last, because PushTableKey reads the value through this reference.
  luaL_unref(L, LUA_REGISTRYINDEX, reference);
}

int CollectEntry(lua_State* L) {
  auto* entry = static_cast<LuaObjectEntry*>(lua_touserdata(L, 1));
  if (!entry) return 0;
  LuaObjectLink* head = &entry->handles;
  while (head->next && head->next != head) {
    auto* handle = static_cast<LuaObject*>(head->next);
    head->next = handle->next;
    handle->next->previous = head;
    handle->m_entry = nullptr;
    handle->previous = handle->next = nullptr;
  }
  return 0;
}

}  // namespace LuaObjectTable

LuaObject::LuaObject(LuaObjectEntry* entry) { Join(entry); }

LuaObject::LuaObject(const LuaObject& other) { Join(other.m_entry); }

LuaObject::LuaObject(LuaObject&& other) noexcept { TakePlaceOf(other); }

LuaObject& LuaObject::operator=(const LuaObject& other) {
  // Without this, self-assignment would leave, clear m_entry and then join null, losing the value.
  if (m_entry == other.m_entry) return *this;  // also covers self-assignment
  Leave();
  Join(other.m_entry);
  return *this;
}

LuaObject& LuaObject::operator=(LuaObject&& other) noexcept {
  if (this == &other) return *this;
  Leave();
  TakePlaceOf(other);
  return *this;
}

LuaObject::~LuaObject() { Leave(); }

void LuaObject::Join(LuaObjectEntry* entry) {
  m_entry = entry;
  if (!entry) return;
  LuaObjectLink* head = &entry->handles;
  previous = head->previous;  // append at the tail
  next = head;
  previous->next = this;
  head->previous = this;
}

void LuaObject::Leave() {
  if (!m_entry) return;
  LuaObjectEntry* entry = m_entry;
  previous->next = next;
  next->previous = previous;
  previous = next = nullptr;
  m_entry = nullptr;
  // A head linked to itself means no handle remains: of two handles, the first to leave only
  // changes links, the second releases the entry.
  if (entry->handles.next == &entry->handles) LuaObjectTable::ReleaseEntry(entry);
}

// The neighbours are relinked in place, so the ring never becomes empty and a move does not
// release the entry.
void LuaObject::TakePlaceOf(LuaObject& other) noexcept {
  m_entry = other.m_entry;
  if (!m_entry) return;
  previous = other.previous;
  next = other.next;
  previous->next = this;
  next->previous = this;
  other.previous = other.next = nullptr;
  other.m_entry = nullptr;
}

void LuaObject::Push() const {
  if (!IsValid()) return;
  lua_rawgeti(m_entry->state, LUA_REGISTRYINDEX, m_entry->reference);
}

void LuaObject::PushInto(const LuaStateContext* context) const {
  if (!context || !context->state) return;
  if (IsValid() && context->state == m_entry->state) {
    Push();
  } else {
    // Nil keeps the slot count right for callers such as LuaDelegate, which counts self as an
    // argument; a registry reference means nothing in another state.
    lua_pushnil(context->state);
  }
}
