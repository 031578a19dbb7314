/*
 * Keeps a list of selected messages in step with their store. Sink notifications are filtered by
 * the selected folders; deletions, changes and moves out act on the list at once, while new
 * messages take a longer path. They wait in m_Arrivals until the timer has tried to load them, are
 * then posted to the dispatcher, and only there are tested against the condition and inserted in
 * sort order. AttachStore and AddSelectedFolder must have run before notifications can have an
 * effect.
 */
#include "services/messaging/mail/mail_query_result.h"

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/log_stream.h"
#include "services/database/exception.h"

namespace Lumvik::database {

namespace {

// Turns a failed result into an Exception carrying the code and the given line number; success
// passes through.
void Check(wintypes::HRESULT result, int line) {
  if (wintypes::Failed(result)) {
    throw Exception(result, BString(u"Lumvik::database::MailQueryResult::MailQueryResult"), line);
  }
}

}  // namespace

MailQueryResult::MailQueryResult(boost::intrusive_ptr<Log::IScopedLog> log) : m_Log(std::move(log)) {
  m_Timer.Stop();
  Check(mapi::Initialize(), 17);
  const wintypes::HRESULT logon = mapi::Logon(m_Session);
  // The destructor does not run when a constructor throws, so the successful Initialize has to be
  // balanced here before Check throws.
  if (wintypes::Failed(logon)) mapi::Uninitialize();
  Check(logon, 20);
  if (Dispatcher* dispatcher = Dispatcher::Find()) m_DispatcherId = dispatcher->NewId();
  m_Timer.ConnectMember(this, &MailQueryResult::OnArrivalTimer);
}

MailQueryResult::~MailQueryResult() {
  if (Dispatcher* dispatcher = Dispatcher::Find()) dispatcher->Cancel(m_DispatcherId);
  // The sink is shared and can outlive this result, so its events must let go of this object
  // before it is gone.
  if (m_Sink) {
    m_Sink->OnObjectCreated.DisconnectMember(this, &MailQueryResult::OnObjectCreated);
    m_Sink->OnObjectDeleted.DisconnectMember(this, &MailQueryResult::OnObjectDeleted);
    m_Sink->OnObjectModified.DisconnectMember(this, &MailQueryResult::OnObjectModified);
    m_Sink->OnObjectMoved.DisconnectMember(this, &MailQueryResult::OnObjectMoved);
  }
  m_Timer.DisconnectMember(this, &MailQueryResult::OnArrivalTimer);
  m_Timer.Stop();
  // Undoes the constructor in reverse: the session is logged off and released before the matching
  // Uninitialize.
  m_Session->Logoff();
  m_Session.reset();
  mapi::Uninitialize();
}

void MailQueryResult::AttachStore(std::shared_ptr<mapi::MsgStore> store, std::shared_ptr<MailStoreAdviseSink> sink) {
  m_Store = std::move(store);
  // Attaching the same sink again only replaces the store; connecting a second time would risk
  // handling each notification twice.
  if (m_Sink == sink) return;
  m_Sink = std::move(sink);
  if (!m_Sink) return;
  m_Sink->OnObjectCreated.ConnectMember(this, &MailQueryResult::OnObjectCreated);
  m_Sink->OnObjectDeleted.ConnectMember(this, &MailQueryResult::OnObjectDeleted);
  m_Sink->OnObjectModified.ConnectMember(this, &MailQueryResult::OnObjectModified);
  m_Sink->OnObjectMoved.ConnectMember(this, &MailQueryResult::OnObjectMoved);
}

void MailQueryResult::AddSelectedFolder(std::span<const std::uint8_t> folderId) {
  m_SelectedFolders.emplace_back(folderId);
}

MailMessage* MailQueryResult::GetItem(std::int32_t index) { return ShareItem(index).get(); }

// Gives null for an index out of range. A message that fails to load is still returned, with
// whatever values it holds. The pointer from GetItem owns nothing, so code that keeps a message
// past its removal needs this shared one.
std::shared_ptr<MailMessage> MailQueryResult::ShareItem(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  const std::shared_ptr<MailMessage>& message = m_Messages[static_cast<std::size_t>(index)];
  message->LoadProperties(false);
  return message;
}

// Entry ids are compared by the session because MAPI allows different bytes to name the same
// object. A failed comparison counts as different.
bool MailQueryResult::SameId(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) const {
  bool same = false;
  return m_Session && !wintypes::Failed(m_Session->CompareEntryIDs(first, second, same)) && same;
}

// The posted call holds a reference to the result and the message, so both stay alive until it has
// run or been discarded. Without a dispatcher the message is not added.
void MailQueryResult::QueueUndecidedMessage(std::shared_ptr<MailMessage> message) {
  Dispatcher* dispatcher = Dispatcher::Find();
  if (!dispatcher) return;
  dispatcher->Post(m_DispatcherId, [result = boost::intrusive_ptr<MailQueryResult>(this),
                                    message = std::move(message)] { CheckUndecidedMessage(result, message); });
}

void MailQueryResult::CheckUndecidedMessage(const boost::intrusive_ptr<MailQueryResult>& result,
                                            const std::shared_ptr<MailMessage>& message) {
  // Another chance for a message that the timer passed on unloaded.
  message->LoadProperties(false);
  try {
    result->InsertMessage(message);
  } catch (const Exception& failure) {
    if (result->m_Log && result->m_Log->IsEnabled(2)) {
      *result->m_Log->CreateStream(2) << u"Checking a new message failed: " << failure.GetMessage() << u"\n";
    }
  }
}

// Without a condition every message is accepted; with one, anything but kMatch is turned away.
void MailQueryResult::InsertMessage(const std::shared_ptr<MailMessage>& message) {
  if (m_Where && m_Where->IsMatch(*message) != kMatch) return;
  if (IndexOf(message->GetID()) >= 0) return;  // a repeated notification of one message
  std::size_t position = m_Messages.size();
  // The new message goes before the first one it precedes, so it lands after its equals. In
  // descending order, 7 put into 9, 7, 7, 3 gets position 3. This relies on the list being sorted
  // already; without a sort the message is appended.
  if (m_Sort) {
    for (std::size_t i = 0; i < m_Messages.size(); ++i) {
      if (m_Sort->Before(*message, *m_Messages[i])) {
        position = i;
        break;
      }
    }
  }
  m_Messages.insert(m_Messages.begin() + static_cast<std::ptrdiff_t>(position), message);
  ItemsInserted.Invoke(static_cast<std::int32_t>(position), 1);
}

std::int32_t MailQueryResult::IndexOf(const MessageID& id) const {
  for (std::size_t i = 0; i < m_Messages.size(); ++i) {
    if (SameId(m_Messages[i]->GetID().Bytes(), id.Bytes())) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool MailQueryResult::IsSelectedFolder(const MessageID& folder) const {
  for (const MessageID& selected : m_SelectedFolders) {
    if (SameId(selected.Bytes(), folder.Bytes())) return true;
  }
  return false;
}

// The index must be valid. The list is changed before the event, so handlers see the new count.
void MailQueryResult::RemoveAt(std::int32_t index) {
  m_Messages.erase(m_Messages.begin() + index);
  ItemsRemoved.Invoke(index, 1);
}

void MailQueryResult::Log(std::int32_t level, const char16_t* text) const {
  if (m_Log && m_Log->IsEnabled(level)) *m_Log->CreateStream(level) << text << u"\n";
}

void MailQueryResult::AddArrival(const MessageID& id) {
  auto message = std::make_shared<MailMessage>();
  message->Assign(id, m_Store);
  m_Arrivals.push_back(std::move(message));
  m_Timer.Start();
}

void MailQueryResult::OnArrivalTimer(calvane::timer*, LuaObject) {
  while (!m_Arrivals.empty()) {
    const std::shared_ptr<MailMessage> arrival = m_Arrivals.front();
    // m_Retries counts failures of the front arrival only and is reset when it leaves the queue.
    // With a limit of 2, the first and second failures repeat the load and the third passes the
    // message on unloaded, so one bad message cannot block those behind it.
    if (!arrival->LoadProperties(false) && ++m_Retries <= kLoadRetries) continue;
    QueueUndecidedMessage(arrival);
    m_Arrivals.pop_front();
    m_Retries = 0;
  }
  m_Timer.Stop();
}

void MailQueryResult::OnObjectCreated(const MessageID& id, const MessageID& parent) {
  Log(1, u"Notification received: message created on the backend.");
  if (!IsSelectedFolder(parent)) return;
  // Catches only repeats that are still waiting; InsertMessage turns away those already in the
  // list.
  for (const auto& arrival : m_Arrivals) {
    if (SameId(arrival->GetID().Bytes(), id.Bytes())) return;  // already waiting
  }
  AddArrival(id);
  // Raised before the condition has been tested, so handlers cannot assume that the message will
  // appear in the result.
  OnMessageCreated.Invoke(id);
}

void MailQueryResult::OnObjectDeleted(const MessageID& id) {
  Log(1, u"Notification received: message deleted on the backend.");
  const std::int32_t index = IndexOf(id);
  if (index < 0) return;
  Log(1, u"Found deleted message.");
  // Raised before the removal, while the message can still be found in the list.
  OnMessageDeleted.Invoke(id);
  RemoveAt(index);
}

void MailQueryResult::OnObjectModified(const MessageID& id, const std::vector<mapi::PropTag>&) {
  Log(1, u"Notification received: message changed on the backend.");
  const std::int32_t index = IndexOf(id);
  if (index < 0) return;
  Log(0, u"Notifying listview of change.");
  // Forced, since the cached values would otherwise be kept. The condition and the sort are not
  // applied again, so the message keeps its index.
  m_Messages[static_cast<std::size_t>(index)]->LoadProperties(true);
  Log(0, u"Fetched data.");
  ItemsChanged.Invoke(index, 1);
  Log(0, u"Made items replaced call.");
  OnMessageChanged.Invoke(id);
}

void MailQueryResult::OnObjectMoved(const MessageID& id, const MessageID& parent, const MessageID& oldId,
                                    const MessageID& oldParent) {
  Log(1, u"Notification received: message moved on the backend.");
  const bool fromSelected = !oldParent.IsEmpty() && IsSelectedFolder(oldParent);
  const bool toSelected = !parent.IsEmpty() && IsSelectedFolder(parent);
  if (fromSelected) Log(0, u"Previous folder is part of selected query.");
  if (toSelected) Log(0, u"New folder is part of selected query.");
  if (fromSelected && !toSelected) {
    // The list still knows the message by its old id, so the search must use that one.
    const std::int32_t index = IndexOf(oldId);
    if (index < 0) return;
    Log(1, u"Found moved message. Removing message from the query");
    OnMessageMoved.Invoke(id);
    RemoveAt(index);
  } else if (toSelected && !fromSelected) {
    Log(0, u"Adding moved message to the query.");
    // A message moved in takes the same path as a new one and must pass the condition too.
    AddArrival(id);
    OnMessageMoved.Invoke(id);
  } else if (!SameId(id.Bytes(), oldId.Bytes())) {
    const std::int32_t index = IndexOf(oldId);
    if (index < 0) return;
    Log(1, u"Found moved message. Updating ID to new ID");
    // Rebinding keeps the position and marks the message unloaded, so the next ShareItem reads it
    // under its new id.
    m_Messages[static_cast<std::size_t>(index)]->Assign(id, m_Store);
    ItemsChanged.Invoke(index, 1);
    Log(0, u"Made items replaced call.");
    OnMessageMoved.Invoke(id);
  }
}

}  // namespace Lumvik::database
