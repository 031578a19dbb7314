/*
 * Keeps an entry id's bytes and hands them to and from registry data, with Init doing the copying
 * for the constructor and Deserialize alike.
 */
#include "services/messaging/mail/message_id.h"

#include <new>

#include "services/database/exception.h"

namespace Lumvik::database {

void MessageID::Init(std::span<const std::uint8_t> bytes) {
  // The old bytes go first, so `bytes` must not view this id's own storage.
  m_Bytes.clear();
  try {
    m_Bytes.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    m_Bytes = {};
    throw Exception(wintypes::E_OUTOFMEMORY, BString(u"Lumvik::database::MessageID::Init"), 45);
  }
}

Services::BinaryRegistryData MessageID::Serialize() const {
  return Services::BinaryRegistryData(m_Bytes.data(), GetCount());
}

bool MessageID::Deserialize(const Services::BinaryRegistryData& data) {
  Init(std::span(data.GetData(), data.GetCount()));
  return true;
}

}  // namespace Lumvik::database
