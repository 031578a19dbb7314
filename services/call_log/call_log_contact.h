// Lumvik::database::CallLogContact: one entry of the phone's call log as
// the call log database read it, with the contact whose number matched.
//
// Made only by CallLogDatabase::Select and never changed afterwards. It
// owns its copy of the phone's entry and the entry's four texts (released
// with the phone's LocalFree when it goes) and shares the matched contact.
// Records are shared by the results that hold them (see
// SimplePtrQueryResult). UI thread only.
#pragma once

#include <memory>

#include <boost/shared_ptr.hpp>

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "foundation/string/optional.h"
#include "platform/phone/call_log.h"
#include "services/contacts/poom_contact.h"
#include "services/time/time_value.h"

namespace Lumvik::database {

class CallLogContact : public std::enable_shared_from_this<CallLogContact> {
 public:
  // Takes over the entry's texts; `contact` may be empty.
  CallLogContact(const phone::CALLLOGENTRY& entry, boost::shared_ptr<services::contacts::PoomContact> contact);
  virtual ~CallLogContact();
  CallLogContact(const CallLogContact&) = delete;
  CallLogContact& operator=(const CallLogContact&) = delete;

  // The times as local times; the invalid Time for a zero file time.
  Services::Time GetStartTime() const;
  Services::Time GetEndTime() const;

  bool IOMMissedCall() const { return m_Entry.iom == phone::IOM_MISSED; }
  bool IOMIncomingCall() const { return m_Entry.iom == phone::IOM_INCOMING; }
  bool IOMOutgoingCall() const { return m_Entry.iom == phone::IOM_OUTGOING; }
  bool GetOutgoing() const { return m_Entry.flags & phone::CALLLOG_OUTGOING; }
  bool GetConnected() const { return m_Entry.flags & phone::CALLLOG_CONNECTED; }
  bool GetEnded() const { return m_Entry.flags & phone::CALLLOG_ENDED; }
  bool GetRoaming() const { return m_Entry.flags & phone::CALLLOG_ROAMING; }

  // Without value when the entry has no such text.
  calvane::optional<BString> GetNumber() const { return Text(m_Entry.pszNumber); }
  calvane::optional<BString> GetName() const { return Text(m_Entry.pszName); }
  calvane::optional<BString> GetNameType() const { return Text(m_Entry.pszNameType); }
  calvane::optional<BString> GetNote() const { return Text(m_Entry.pszNote); }

  // The matched contact, owned by the record; without value when none matched.
  calvane::optional<services::contacts::PoomContact*> GetPoomContact() const;
  const boost::shared_ptr<services::contacts::PoomContact>& GetSharedContact() const { return m_Contact; }

  const phone::CALLLOGENTRY& GetEntry() const { return m_Entry; }

 private:
  static calvane::optional<BString> Text(const char16_t* text);

  boost::shared_ptr<services::contacts::PoomContact> m_Contact;
  phone::CALLLOGENTRY m_Entry;
};

}  // namespace Lumvik::database

// Events (the list generators' `ItemCreated`) hand call records to script
// handlers as objects of the call log module's class, each holding a share
// of its record.
template <>
struct calvane::ScriptType<Lumvik::database::CallLogContact>
    : calvane::ScriptTypeSlot<Lumvik::database::CallLogContact> {};
