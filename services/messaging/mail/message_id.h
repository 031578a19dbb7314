// MessageID: an owned copy of a messaging-store entry id (a message, folder
// or store), as the mail database, its results and scripts hold it. A
// default-made id is empty. Copies copy the bytes. One thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/script/binary_serializable.h"

namespace Lumvik::database {

class MessageID : public IBinarySerializable {
 public:
  MessageID() = default;
  explicit MessageID(std::span<const std::uint8_t> bytes) { Init(bytes); }

  // Replaces the bytes with a copy of `bytes`; throws Lumvik::Exception
  // (leaving the id empty) when memory runs out.
  void Init(std::span<const std::uint8_t> bytes);

  Services::BinaryRegistryData Serialize() const override;
  bool Deserialize(const Services::BinaryRegistryData& data) override;

  std::span<const std::uint8_t> Bytes() const { return m_Bytes; }
  std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_Bytes.size()); }
  bool IsEmpty() const { return m_Bytes.empty(); }

 private:
  std::vector<std::uint8_t> m_Bytes;
};

}  // namespace Lumvik::database
