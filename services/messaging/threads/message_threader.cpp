/*
 * Keeps a conversation as a time-ordered copy of a live store query. Populate runs the query, adds
 * its messages and then connects to the result's events, which later add or remove single entries
 * or trigger a full reload. The result's indexes are not the conversation's: positions in outgoing
 * events are ranks in the time index, taken from m_Entries. A reload is posted under
 * m_DispatcherId, which the destructor uses to cancel it.
 */
#include "services/messaging/threads/message_threader.h"

#include <boost/make_shared.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ranked_index.hpp>
#include <boost/multi_index/sequenced_index.hpp>
#include <boost/multi_index_container.hpp>

#include "foundation/dispatch/dispatcher.h"
#include "services/contacts/poom_database.h"
#include "services/messaging/mail/mail_where_condition.h"

namespace Lumvik::database {

namespace {

namespace mi = boost::multi_index;

// Where an entry goes in time order: newest first, then in arrival order.
struct TimeOrder {
  std::uint64_t ticks;  // 0 for a message without a time
  std::uint64_t arrival;
  bool operator<(const TimeOrder& other) const {
    // The arrival number is unique, so no two entries compare equal and the unique index refuses
    // none. Ticks 0 sort behind every real time.
    return ticks != other.ticks ? ticks > other.ticks : arrival < other.arrival;
  }
};

struct Entry {
  std::shared_ptr<IThreadedMessage> message;
  TimeOrder order;
};

using EntryContainer = mi::multi_index_container<
    Entry, mi::indexed_by<mi::sequenced<>, mi::ranked_unique<mi::member<Entry, TimeOrder, &Entry::order>>>>;

boost::shared_ptr<IWhereCondition> Condition(const char16_t* field, const BString& value) {
  auto condition = boost::make_shared<MailWhereCondition>();
  condition->SetCondition(BString(field), Equals, value);
  return condition;
}

// The name under which the contacts store files the person with `number`, or empty.
BString FileAsOfContact(const BString& number) {
  const auto contact = services::contacts::PoomDatabase::Instance().GetContactByNumber(number);
  if (!contact) return BString();
  const auto fileAs = contact->GetFileAs();
  return fileAs ? fileAs.value : BString();
}

}  // namespace

struct MessageThreader::Entries {
  EntryContainer container;
  // Not set back when the entries are cleared, so numbers are not reused after a reload.
  std::uint64_t nextArrival = 0;

  auto& InTimeOrder() { return container.get<1>(); }
};

MessageThreader::MessageThreader(BString name, BString address, boost::intrusive_ptr<Log::IScopedLog> log)
    : m_Name(std::move(name)),
      m_Address(std::move(address)),
      m_Database(std::make_unique<MailDatabase>(BString(u"SMS"), log)),
      m_Entries(std::make_unique<Entries>()),
      m_Log(std::move(log)) {
  if (Dispatcher* dispatcher = Dispatcher::Find()) m_DispatcherId = dispatcher->NewId();
  Populate();
}

MessageThreader::~MessageThreader() {
  // A posted Reset captures `this`, so it is withdrawn first. The result is counted and may be
  // held elsewhere, so its events must be disconnected too.
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_DispatcherId);
  Disconnect();
}

std::int32_t MessageThreader::GetCount() const { return static_cast<std::int32_t>(m_Entries->container.size()); }

IThreadedMessage* MessageThreader::GetItem(std::int32_t index) { return ShareItem(index).get(); }

std::shared_ptr<IThreadedMessage> MessageThreader::ShareItem(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_Entries->InTimeOrder().nth(static_cast<std::size_t>(index))->message;
}

void MessageThreader::DeleteThread() {
  if (!m_Result) return;
  // The result may drop messages while they are deleted: take them all first.
  std::vector<std::shared_ptr<MailMessage>> messages;
  messages.reserve(static_cast<std::size_t>(m_Result->GetCount()));
  for (std::int32_t i = 0; i < m_Result->GetCount(); ++i) messages.push_back(m_Result->ShareItem(i));
  // The entries are not touched here; they leave through OnMessageDeleted as the result reports
  // each deletion.
  for (const auto& message : messages) m_Database->Delete(message.get());
}

void MessageThreader::Delete(IThreadedMessage* entry) {
  // The entry decides: one that wraps a store message deletes it through GetMailDatabase.
  if (entry) entry->Delete(*this);
}

void MessageThreader::Populate() {
  MailWhereCondition root;
  root.SetCondition(BString(u"Receiver"), Equals, m_Address);
  root.SetIncludeSentItems(true);
  const BString fileAs = FileAsOfContact(m_Address);
  // Without a contact name the condition is left out, as it would otherwise ask for an empty
  // receiver.
  if (fileAs.length() > 0) root.Join(Or, Condition(u"Receiver", fileAs));
  root.Join(Or, Condition(u"SenderAddress", m_Address));
  MailSortBy sort;
  sort.SORTBY(BString(u"DeliveryTime"), Descending);

  auto selected = m_Database->Select(&root, &sort);
  Disconnect();
  // The cast is unchecked, so Select must return a MailQueryResult. The pointer takes its own
  // count, which keeps the result alive after `selected` goes.
  m_Result.reset(static_cast<MailQueryResult*>(selected.get()));
  for (std::int32_t i = 0; i < m_Result->GetCount(); ++i) Add(m_Result->ShareItem(i));
  // Connected only after the loop, so messages already in the result are added once.
  Connect();
}

void MessageThreader::Add(const std::shared_ptr<MailMessage>& message) {
  const Services::Time time = message->GetTimeReceived();
  const TimeOrder order{time.IsValid() ? time.GetFileTimeInt64() : 0, m_Entries->nextArrival++};
  auto& entries = m_Entries->container;
  entries.emplace_back(Entry{std::make_shared<ThreadedMailMessage>(message), order});
  // The rank is known only after the insertion. With entries at ticks 30 and 20, a message at 25
  // gets position 1 and the event is (1, 1).
  const auto position = m_Entries->InTimeOrder().find_rank(order);
  ItemsInserted.Invoke(static_cast<std::int32_t>(position), 1);
}

void MessageThreader::Connect() {
  m_Result->ItemsInserted.ConnectMember(this, &MessageThreader::OnResultItemsInserted);
  m_Result->CollectionReset.ConnectMember(this, &MessageThreader::OnResultReset);
  m_Result->OnMessageDeleted.ConnectMember(this, &MessageThreader::OnMessageDeleted);
}

void MessageThreader::Disconnect() {
  // There is no result yet when the constructor calls Populate.
  if (!m_Result) return;
  m_Result->ItemsInserted.DisconnectMember(this, &MessageThreader::OnResultItemsInserted);
  m_Result->CollectionReset.DisconnectMember(this, &MessageThreader::OnResultReset);
  m_Result->OnMessageDeleted.DisconnectMember(this, &MessageThreader::OnMessageDeleted);
}

void MessageThreader::OnResultItemsInserted(std::int32_t first, std::int32_t count) {
  for (std::int32_t index = first; index < first + count; ++index) {
    if (auto message = m_Result->ShareItem(index)) Add(message);
  }
}

void MessageThreader::OnResultReset() {
  // The result is firing: let go of its events now, and of the result itself
  // only on a later turn.
  Disconnect();
  // Until that turn the conversation still shows its old entries.
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Post(m_DispatcherId, [this] { Reset(); });
}

void MessageThreader::Reset() {
  // Listeners told of the reset find an empty collection; Populate then announces each entry as an
  // insertion.
  m_Entries->container.clear();
  CollectionReset.Invoke();
  Populate();
}

void MessageThreader::OnMessageDeleted(const MessageID& id) {
  auto& inTimeOrder = m_Entries->InTimeOrder();
  // The time index has no lookup by id, so the entries are searched in turn; an unknown id changes
  // nothing.
  for (auto entry = inTimeOrder.begin(); entry != inTimeOrder.end(); ++entry) {
    if (!m_Database->CompareIDs(entry->message->GetMessageID(), id)) continue;
    // Taken before the erase, which invalidates the iterator. The event follows the erase, so
    // listeners see the reduced count.
    const auto position = inTimeOrder.rank(entry);
    inTimeOrder.erase(entry);
    ItemsRemoved.Invoke(static_cast<std::int32_t>(position), 1);
    return;
  }
}

}  // namespace Lumvik::database
