// The storage providers of the settings store: where the settings of one
// lifetime are kept.
//
// A provider keeps text, 32-bit integer and binary values under text keys and
// hands out one change event (no arguments) per key, which it owns. The store
// owns its providers; everything runs on the UI thread.
#pragma once

#include <cstdint>

#include "foundation/registry/binary_registry_data.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"

namespace Lumvik::Services {

using ValueChangedEvent = calvane::event<void()>;

class IStorageProvider {
 public:
  virtual bool SetStringValue(BString key, BString value) = 0;
  virtual BString GetStringValue(BString key) = 0;
  virtual bool SetIntValue(BString key, std::int32_t value) = 0;
  virtual std::int32_t GetIntValue(BString key) = 0;
  virtual bool SetBinaryValue(BString key, BinaryRegistryData value) = 0;
  virtual BinaryRegistryData GetBinaryValue(BString key) = 0;
  // The key's change event, made on first request; owned by the provider.
  virtual ValueChangedEvent* GetValueChangedEvent(BString key) = 0;
  virtual ~IStorageProvider() = default;
};

}  // namespace Lumvik::Services
