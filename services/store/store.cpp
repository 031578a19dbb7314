/*
 * Routes each read and write of a named setting to the provider for its lifetime. All of them go
 * through GetProvider, which builds a provider on first need and keeps it in m_Providers, so later
 * calls with that lifetime reach the same object. Setters and getters test the pointer they get
 * back, because a lifetime can have no provider.
 */
#include "services/store/store.h"

#include <utility>

#include "services/store/memory_storage_provider.h"
#include "services/store/persistant_storage_provider.h"

namespace Lumvik::Services {

IStorageProvider* Store::GetProvider(std::int32_t lifetime) {
  const auto found = m_Providers.find(lifetime);
  if (found != m_Providers.end()) return found->second.get();
  std::unique_ptr<IStorageProvider> made;
  if (lifetime == Lifetime_Application) {
    made = std::make_unique<MemoryStorageProvider>();
  } else if (lifetime == Lifetime_Permanent) {
    made = std::make_unique<PersistantStorageProvider>();
  } else {
    // Leaving before the emplace keeps null entries out of the map.
    return nullptr;
  }
  // The raw pointer stays valid as long as the store: map nodes do not move, and no entry is
  // erased.
  return m_Providers.emplace(lifetime, std::move(made)).first->second.get();
}

void Store::SetStringValue(std::int32_t lifetime, BString key, BString value) {
  if (IStorageProvider* provider = GetProvider(lifetime)) provider->SetStringValue(std::move(key), std::move(value));
}

void Store::SetIntValue(std::int32_t lifetime, BString key, std::int32_t value) {
  if (IStorageProvider* provider = GetProvider(lifetime)) provider->SetIntValue(std::move(key), value);
}

BString Store::GetStringValue(std::int32_t lifetime, BString key) {
  IStorageProvider* provider = GetProvider(lifetime);
  return provider ? provider->GetStringValue(std::move(key)) : BString();
}

std::int32_t Store::GetIntValue(std::int32_t lifetime, BString key) {
  IStorageProvider* provider = GetProvider(lifetime);
  return provider ? provider->GetIntValue(std::move(key)) : 0;
}

BinaryRegistryData Store::GetBinaryValue(BString key) {
  // Needs no null test, since GetProvider makes a provider for this lifetime.
  return GetProvider(Lifetime_Application)->GetBinaryValue(std::move(key));
}

ValueChangedEvent* Store::GetValueChangedEvent(std::int32_t lifetime, BString key) {
  IStorageProvider* provider = GetProvider(lifetime);
  return provider ? provider->GetValueChangedEvent(std::move(key)) : nullptr;
}

BString Store::GenerateKey() {
  BString key;
  key.format(u"store_%u", m_KeyCounter++);
  return key;
}

}  // namespace Lumvik::Services
