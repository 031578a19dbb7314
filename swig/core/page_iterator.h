// calvane::ILUAMapIterator: a cursor over an ordered map that scripts walk
// with First, then Next until it answers false; and LuaMapIterator, the
// counted cursor over a map it does not own.
//
// One end position stands both before the first entry and past the last:
// First puts the cursor there, Next moves to the lowest key from there, so a
// Next after the walk ended starts it over. Without a selected entry GetKey
// answers null and GetValue null. GetCount is the map's size, whatever the
// cursor. The map is a member of an owner that scripts watch
// (calvane::Watchable); the cursor holds the owner's life token, and once the
// owner is gone it walks an empty map. The map must not change while it
// walks. UI thread only.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "foundation/script/intrusive.h"

namespace calvane {

template <class Key, class Value>
class ILUAMapIterator {
 public:
  virtual ~ILUAMapIterator() = default;
  // Before the first entry; true when the map has one.
  virtual bool First() = 0;
  // To the next entry (the first from the end position); false past the last.
  virtual bool Next() = 0;
  virtual const Key* GetKey() const = 0;
  virtual Value* GetValue() const = 0;
  virtual std::int32_t GetCount() const = 0;
};

template <class Map>
class LuaMapIterator final
    : public ILUAMapIterator<typename Map::key_type, std::remove_pointer_t<typename Map::mapped_type>>,
      public IntrusiveCounted {
 public:
  using Value = std::remove_pointer_t<typename Map::mapped_type>;

  // `ownerAlive` is the life token of the map's owner.
  LuaMapIterator(const Map& map, std::shared_ptr<bool> ownerAlive)
      : m_map(map), m_selected(map.end()), m_ownerAlive(std::move(ownerAlive)) {}

  bool First() override {
    if (!*m_ownerAlive) return false;
    m_selected = m_map.end();
    return !m_map.empty();
  }
  bool Next() override {
    if (!*m_ownerAlive) return false;
    m_selected = m_selected == m_map.end() ? m_map.begin() : std::next(m_selected);
    return m_selected != m_map.end();
  }
  const typename Map::key_type* GetKey() const override { return HasSelected() ? &m_selected->first : nullptr; }
  Value* GetValue() const override { return HasSelected() ? m_selected->second : nullptr; }
  std::int32_t GetCount() const override { return *m_ownerAlive ? static_cast<std::int32_t>(m_map.size()) : 0; }

 private:
  bool HasSelected() const { return *m_ownerAlive && m_selected != m_map.end(); }

  const Map& m_map;
  typename Map::const_iterator m_selected;
  std::shared_ptr<bool> m_ownerAlive;
};

}  // namespace calvane
