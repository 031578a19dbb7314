// MemoryStorageProvider: the settings of lifetime 0, kept in memory for the
// life of the process.
//
// A key holds one kind of value: setting a kind the key does not hold while it
// holds another fails and keeps the old value. A successful set fires the key's
// change event (when one was ever asked for) before it returns. Reads of a key
// never set give empty text, 0 or the empty binary value. UI thread only.
#pragma once

#include <map>
#include <memory>

#include "services/store/storage_provider.h"

namespace Lumvik::Services {

class MemoryStorageProvider final : public IStorageProvider {
 public:
  bool SetStringValue(BString key, BString value) override;
  BString GetStringValue(BString key) override;
  bool SetIntValue(BString key, std::int32_t value) override;
  std::int32_t GetIntValue(BString key) override;
  bool SetBinaryValue(BString key, BinaryRegistryData value) override;
  BinaryRegistryData GetBinaryValue(BString key) override;
  ValueChangedEvent* GetValueChangedEvent(BString key) override;

 private:
  // Whether the key holds a value in any map but `own`.
  template <class OwnMap>
  bool HeldElsewhere(const BString& key, const OwnMap& own) const;
  // Stores into `values` unless the key holds another kind; fires on success.
  template <class Map, class Value>
  bool Store(Map& values, BString key, Value value);
  void FireChanged(const BString& key);

  std::map<BString, std::unique_ptr<ValueChangedEvent>> m_Events;
  std::map<BString, BString> m_Texts;
  std::map<BString, std::int32_t> m_Integers;
  std::map<BString, BinaryRegistryData> m_Binaries;
};

}  // namespace Lumvik::Services
