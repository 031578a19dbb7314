// Native handles on Lua values.
//
// A `LuaObject` keeps one Lua value alive after the script call that handed it
// over has returned, and pushes it again later. All handles on one value share
// one `LuaObjectEntry`: a userdata of the state, kept as the value of the
// registry table "__calx_LuaObjectTable" under the value itself, which also
// holds a registry reference to the value. The last handle to leave an entry
// releases the value; closing the state empties every handle still alive, so
// destroying it afterwards does nothing.
//
// An entry records the MAIN state even when it is made inside a coroutine, so
// the value stays usable after the coroutine has ended.
//
// A NaN number cannot be a table key: each GetEntry of NaN makes an entry of
// its own, kept in the table under the entry's own address (NaN is never
// equal to itself, so such entries are never shared).
//
// UI thread only: handles must not be copied, assigned, pushed or destroyed on
// another thread.
#pragma once

#include <cstdint>

#include "platform/lua/lua.h"
#include "platform/lua/state.h"

class LuaObject;

// A link of the per-entry handle list (circular, with the entry's head as sentinel).
struct LuaObjectLink {
  LuaObjectLink* previous = nullptr;
  LuaObjectLink* next = nullptr;
};

struct LuaObjectEntry {
  lua_State* state;        // the main state; null once released
  std::int32_t reference;  // registry reference of the value; -1 once released
  std::int32_t type;       // Lua type of the value; -1 once released
  LuaObjectLink handles;   // sentinel of the handle list, in joining order

  bool IsReleased() const { return type == -1; }
};

namespace LuaObjectTable {

// The registry key of the table of entries.
inline constexpr const char* kTableKey = "__calx_LuaObjectTable";

// The entry of the value at `index`, made when needed; null for nil (and for
// an absent index).
LuaObjectEntry* GetEntry(lua_State* L, int index);
// Forgets the value: marks the entry released and drops its table slot and
// registry reference. Runs when the last handle leaves; nothing when released.
void ReleaseEntry(LuaObjectEntry* entry);
// The "__gc" of entry userdata: empties every handle still on the entry.
int CollectEntry(lua_State* L);

}  // namespace LuaObjectTable

class LuaObject : private LuaObjectLink {
 public:
  LuaObject() noexcept = default;
  // Joins `entry` (an empty handle for null).
  explicit LuaObject(LuaObjectEntry* entry);
  LuaObject(const LuaObject& other);
  LuaObject(LuaObject&& other) noexcept;
  LuaObject& operator=(const LuaObject& other);
  LuaObject& operator=(LuaObject&& other) noexcept;
  ~LuaObject();

  // A handle on the value at `index` of L (empty for nil).
  static LuaObject FromStack(lua_State* L, int index) { return LuaObject(LuaObjectTable::GetEntry(L, index)); }

  bool IsValid() const { return m_entry && !m_entry->IsReleased(); }
  LuaObjectEntry* GetEntry() const { return m_entry; }
  // The main state of the value; null for an empty handle.
  lua_State* GetState() const { return m_entry ? m_entry->state : nullptr; }
  // The Lua type of the value; -1 when not valid.
  int GetType() const { return IsValid() ? m_entry->type : -1; }

  // Pushes the value into its own state; pushes nothing when not valid
  // (callers test IsValid first).
  void Push() const;
  // Pushes the value into the context's state: nil when the value belongs to
  // another state (or the handle is empty), nothing when the context has no
  // state.
  void PushInto(const LuaStateContext* context) const;

 private:
  friend int LuaObjectTable::CollectEntry(lua_State* L);

  void Join(LuaObjectEntry* entry);
  void Leave();
  void TakePlaceOf(LuaObject& other) noexcept;

  LuaObjectEntry* m_entry = nullptr;
};
