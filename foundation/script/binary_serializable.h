// IBinarySerializable: a value of the system that travels as bytes (message
// identifiers, for instance), such as through a location's query parameter
// (Navigation::SerializeToURLParameter).
#pragma once

#include "foundation/registry/binary_registry_data.h"
#include "foundation/script/script_object.h"

class IBinarySerializable {
 public:
  virtual ~IBinarySerializable() = default;
  // The value's bytes; the caller owns the buffer.
  virtual Lumvik::Services::BinaryRegistryData Serialize() const = 0;
  // Restores the value from `data`; false when the bytes do not make one.
  virtual bool Deserialize(const Lumvik::Services::BinaryRegistryData& data) = 0;
};

template <>
struct calvane::ScriptType<IBinarySerializable> : calvane::ScriptTypeSlot<IBinarySerializable> {};
