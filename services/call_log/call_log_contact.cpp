/*
 * Turns the phone's raw call log entry into values for display: file times become local times, and
 * a missing text or contact becomes an empty optional.
 */
#include "services/call_log/call_log_contact.h"

#include <utility>

namespace Lumvik::database {

CallLogContact::CallLogContact(const phone::CALLLOGENTRY& entry,
                               boost::shared_ptr<services::contacts::PoomContact> contact)
    : m_Contact(std::move(contact)), m_Entry(entry) {}

CallLogContact::~CallLogContact() {
  phone::LocalFree(m_Entry.pszNumber);
  phone::LocalFree(m_Entry.pszName);
  phone::LocalFree(m_Entry.pszNameType);
  phone::LocalFree(m_Entry.pszNote);
}

Services::Time CallLogContact::GetStartTime() const {
  return Services::Time::FromFileTime(m_Entry.ftStartTime).ToLocal();
}
Services::Time CallLogContact::GetEndTime() const { return Services::Time::FromFileTime(m_Entry.ftEndTime).ToLocal(); }

// The pointer is only lent; a caller that outlives the record should hold GetSharedContact()
// instead.
calvane::optional<services::contacts::PoomContact*> CallLogContact::GetPoomContact() const {
  if (!m_Contact) return {};
  return m_Contact.get();
}

// Only null counts as missing.
calvane::optional<BString> CallLogContact::Text(const char16_t* text) {
  if (!text) return {};
  return BString(text);
}

}  // namespace Lumvik::database
