// Lumvik::Services::Store: the named settings of the shell, its services and
// the scripts.
//
// Text, 32-bit integer and binary values under text keys, in one of two
// lifetimes: in memory for the life of the process (MemoryStorageProvider) or
// permanently in the registry (PersistantStorageProvider). Each provider is
// made on first use and lives as long as the store; other lifetimes have no
// provider, and operations on them do nothing and read empty values. The
// store's own setters do not report the provider's failure.
//
// The application owns the one store and hands out counted references
// (StorePtr); the last release destroys it with its providers. UI thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>

#include "foundation/script/intrusive.h"
#include "services/store/storage_provider.h"

namespace Lumvik::Services {

enum Lifetime {
  Lifetime_Application = 0,  // memory, lost at exit
  Lifetime_Permanent = 1,    // registry
};

class Store : public IntrusiveCounted {
 public:
  Store() = default;
  ~Store() override = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The provider of the lifetime, made the first time; null for other lifetimes.
  IStorageProvider* GetProvider(std::int32_t lifetime);

  void SetStringValue(std::int32_t lifetime, BString key, BString value);
  void SetIntValue(std::int32_t lifetime, BString key, std::int32_t value);
  BString GetStringValue(std::int32_t lifetime, BString key);
  std::int32_t GetIntValue(std::int32_t lifetime, BString key);
  // The binary value of the key in memory (lifetime 0).
  BinaryRegistryData GetBinaryValue(BString key);
  // Null for a lifetime without a provider.
  ValueChangedEvent* GetValueChangedEvent(std::int32_t lifetime, BString key);

  // "store_0", "store_1", ... for the life of the store.
  BString GenerateKey();

 private:
  std::map<std::int32_t, std::unique_ptr<IStorageProvider>> m_Providers;
  std::uint32_t m_KeyCounter = 0;
};

inline void intrusive_ptr_add_ref(Store* store) noexcept { IntrusiveAddRef(store); }
inline void intrusive_ptr_release(Store* store) noexcept { IntrusiveRelease(store); }

using StorePtr = boost::intrusive_ptr<Store>;

}  // namespace Lumvik::Services
