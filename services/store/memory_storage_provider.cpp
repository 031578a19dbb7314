/*
 * Keeps text, integers and binaries in three maps, with a key present in at most one of them.
 * Setters go through Store, which checks the other maps, writes and then fires the event directly;
 * getters go through ValueOr and never add an entry. Events have their own map, so a key can have
 * an event before it has a value.
 */
#include "services/store/memory_storage_provider.h"

#include <utility>

#include "platform/debug/debug_output.h"

namespace Lumvik::Services {

namespace {

// A key held as another kind also gets the fallback: after text is stored under "a", reading "a"
// as an integer gives 0.
template <class Map>
typename Map::mapped_type ValueOr(const Map& values, const BString& key, typename Map::mapped_type fallback) {
  const auto found = values.find(key);
  return found == values.end() ? std::move(fallback) : found->second;
}

}  // namespace

template <class OwnMap>
bool MemoryStorageProvider::HeldElsewhere(const BString& key, const OwnMap& own) const {
  // The maps differ in type, so they are compared by address. Skipping the caller's own map is
  // what lets a key be overwritten with the same kind.
  auto holds = [&](const auto& values) {
    return static_cast<const void*>(&values) != static_cast<const void*>(&own) && values.count(key) != 0;
  };
  return holds(m_Texts) || holds(m_Integers) || holds(m_Binaries);
}

template <class Map, class Value>
bool MemoryStorageProvider::Store(Map& values, BString key, Value value) {
  if (HeldElsewhere(key, values)) return false;
  // The value is stored before the event fires, so a handler reading the key sees the new one.
  // Storing an equal value fires too. The key is copied, not moved, because FireChanged still
  // needs it.
  values.insert_or_assign(key, std::move(value));
  FireChanged(key);
  return true;
}

void MemoryStorageProvider::FireChanged(const BString& key) {
  const auto found = m_Events.find(key);
  if (found != m_Events.end()) found->second->Invoke();
}

bool MemoryStorageProvider::SetStringValue(BString key, BString value) {
  return Store(m_Texts, std::move(key), std::move(value));
}

BString MemoryStorageProvider::GetStringValue(BString key) { return ValueOr(m_Texts, key, BString()); }

bool MemoryStorageProvider::SetIntValue(BString key, std::int32_t value) {
  debugout::Write(formatting::Format(u"MemoryStorageProvider::SetIntValue: %ls %i\n", key, value));
  return Store(m_Integers, std::move(key), value);
}

std::int32_t MemoryStorageProvider::GetIntValue(BString key) {
  debugout::Write(formatting::Format(u"MemoryStorageProvider::GetIntValue: %ls\n", key));
  return ValueOr(m_Integers, key, 0);
}

bool MemoryStorageProvider::SetBinaryValue(BString key, BinaryRegistryData value) {
  return Store(m_Binaries, std::move(key), std::move(value));
}

BinaryRegistryData MemoryStorageProvider::GetBinaryValue(BString key) {
  return ValueOr(m_Binaries, key, BinaryRegistryData());
}

ValueChangedEvent* MemoryStorageProvider::GetValueChangedEvent(BString key) {
  // The index operator adds a null entry on first request. The event lives on the heap and entries
  // are not erased, so the returned pointer holds until the provider is destroyed.
  std::unique_ptr<ValueChangedEvent>& event = m_Events[key];
  if (!event) event = std::make_unique<ValueChangedEvent>();
  return event.get();
}

}  // namespace Lumvik::Services
