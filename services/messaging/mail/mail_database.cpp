/*
 * Gives query, send, delete and count operations on one message store, found by name. The
 * constructor initialises messaging, logs on, opens the store and registers for its events; the
 * operations then open the folders they need from m_Store. Select fills a result from the receive
 * folder and, if the condition asks for it, the sent folder. Failed messaging calls mostly throw
 * with the operation's name and a number given by the caller. The session, store and event
 * registration are shared state and are taken down in reverse order.
 */
#include "services/messaging/mail/mail_database.h"

#include "platform/windows/messages.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "services/database/exception.h"
#include "services/messaging/mail/mail_query_result.h"
#include "services/messaging/mail/mail_where_condition.h"

namespace Lumvik::database {

namespace {

using mapi::PropTag;
using mapi::PropValue;
using wintypes::Failed;
using wintypes::HRESULT;

// The largest number of rows fetched by one table query.
constexpr std::uint32_t kBatchSize = 10;
constexpr std::uint32_t kSmsStatus = 0x40000;
constexpr std::uint32_t kMailStatus = 0x20000;
constexpr std::uint32_t kUnsentFromMe = 0x28;
constexpr std::uint32_t kSyncFlags = 9;

BString FunctionName(const char16_t* operation) { return BString(u"Lumvik::database::MailDatabase::") + operation; }

void Check(HRESULT result, const char16_t* operation, int line) {
  if (Failed(result)) throw Exception(result, FunctionName(operation), line);
}

PropTag SortColumn(const BString& field) {
  static constexpr std::pair<const char16_t*, PropTag> kColumns[] = {{u"DeliveryTime", mapi::PR_MESSAGE_DELIVERY_TIME},
                                                                     {u"Sender", mapi::PR_SENDER_NAME_W},
                                                                     {u"SenderAddress", mapi::PR_EMAIL_ADDRESS_W},
                                                                     {u"Subject", mapi::PR_SUBJECT_W},
                                                                     {u"Size", mapi::PR_CONTENT_LENGTH}};
  for (const auto& [name, tag] : kColumns) {
    if (field.caselessEqual(BString(name))) return tag;
  }
  // An unknown field name is not refused here; the caller hands this 0 on as the sort column.
  return 0;
}

std::u16string ToText(const BString& text) { return std::u16string(text.view()); }

}  // namespace

MailDatabase::MailDatabase(BString storeName, boost::intrusive_ptr<Log::IScopedLog> log)
    : m_Name(std::move(storeName)), m_Log(std::move(log)) {
  try {
    OpenStore();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so whatever was already
    // opened is closed here.
    CloseSession();
    throw;
  }
}

void MailDatabase::OpenStore() {
  constexpr char16_t kOperation[] = u"MailDatabase";
  Check(mapi::Initialize(), kOperation, 26);
  // Set only once initialisation has succeeded, so that CloseSession undoes just what was done.
  m_InitializedMapi = true;
  Check(mapi::Logon(m_Session), kOperation, 30);
  std::shared_ptr<mapi::Table> stores;
  Check(m_Session->GetMsgStoresTable(stores), kOperation, 34);
  Check(stores->SetColumns({mapi::PR_DISPLAY_NAME_W, mapi::PR_ENTRYID}), kOperation, 45);
  std::vector<mapi::Row> rows;
  while (!Failed(stores->QueryRows(1, rows)) && rows.size() == 1) {
    const mapi::Row& row = rows.front();
    if (row[0].IsError() || row[1].IsError()) continue;
    // Store names are compared without regard to case, and the first match ends the search.
    if (!m_Name.caselessEqual(BString(row[0].text.data(), static_cast<std::int32_t>(row[0].text.size())))) continue;
    Check(m_Session->OpenMsgStore(row[1].bytes, m_Store), kOperation, 69);
    // Kept because DeleteStore needs the store's ID later.
    m_StoreID.Init(row[1].bytes);
    break;
  }
  if (!m_Store) throw Exception(BString(u"Couldn't find the Mail message store."), FunctionName(kOperation), 80);
  auto sink = std::make_shared<MailStoreAdviseSink>();
  // A refused registration is no error: the store works without events. m_Sink then stays null,
  // which tells the destructor and DeleteStore that there is nothing to unregister.
  if (!Failed(m_Store->Advise(MailStoreAdviseSink::kEventMask, sink, m_Connection))) m_Sink = std::move(sink);
}

MailDatabase::~MailDatabase() {
  // Has to happen while the store is still open, so before CloseSession.
  if (m_Sink && m_Store) m_Store->Unadvise(m_Connection);
  m_Sink.reset();
  CloseSession();
}

// Releases the store, then the session, then the messaging system, each relying on the next. Every
// step clears its own mark, so a second call, as when the destructor follows DeleteStore, does
// nothing.
void MailDatabase::CloseSession() {
  m_Store.reset();
  if (m_Session) {
    m_Session->Logoff();
    m_Session.reset();
  }
  if (m_InitializedMapi) {
    m_InitializedMapi = false;
    mapi::Uninitialize();
  }
}

// Also throws after DeleteStore, which leaves m_Store null.
void MailDatabase::RequireStore(const char16_t* operation, int line) const {
  if (!m_Store) throw Exception(BString(u"MailDatabase failed to initialize properly"), FunctionName(operation), line);
}

// Takes two numbers so that an exception tells a failed folder lookup from a failed open. The
// folder's ID goes back through `id`.
std::shared_ptr<mapi::Folder> MailDatabase::OpenReceiveFolder(const char16_t* operation, int getLine, int openLine,
                                                              mapi::EntryId& id) {
  Check(m_Store->GetReceiveFolder(id), operation, getLine);
  std::shared_ptr<mapi::Folder> folder;
  Check(m_Store->OpenEntry(id, folder), operation, openLine);
  return folder;
}

std::shared_ptr<mapi::Folder> MailDatabase::OpenStoreFolder(PropTag tag, const char16_t* operation, int getLine,
                                                            int openLine, mapi::EntryId& id) {
  std::vector<PropValue> values;
  Check(m_Store->GetProps(std::span(&tag, 1), values), operation, getLine);
  // The call can succeed and still carry an error in place of the value. Passing a failure code to
  // Check turns that case into an exception as well.
  if (values.empty() || values[0].IsError()) Check(mapi::MAPI_E_NOT_FOUND, operation, getLine);
  id = values[0].bytes;
  std::shared_ptr<mapi::Folder> folder;
  Check(m_Store->OpenEntry(id, folder), operation, openLine);
  return folder;
}

QueryResultPtr<MailMessage> MailDatabase::Select(IWhereCondition* where, ISortBy* sort) {
  constexpr char16_t kOperation[] = u"Select";
  RequireStore(kOperation, 119);
  auto* condition = dynamic_cast<MailWhereCondition*>(where);
  auto* order = dynamic_cast<MailSortBy*>(sort);
  // A null condition or sort is allowed; only an object of another type, for which the cast gave
  // null, is refused.
  if ((where && !condition) || (sort && !order)) {
    throw Exception(BString(u"Only a mail condition and sort can be selected."), FunctionName(kOperation), 0);
  }
  boost::intrusive_ptr<MailQueryResult> result(new MailQueryResult(m_Log));
  result->AttachStore(m_Store, m_Sink);

  mapi::EntryId inboxId;
  const auto inbox = OpenReceiveFolder(kOperation, 138, 141, inboxId);
  result->AddSelectedFolder(inboxId);
  // Each folder is filtered and sorted through its own table, the receive folder first.
  ReadMessagesFromFolder(*inbox, condition, order, true, *result);
  if (condition && condition->GetIncludeSentItems()) {
    mapi::EntryId sentId;
    const auto sent = OpenStoreFolder(mapi::PR_IPM_SENTMAIL_ENTRYID, kOperation, 155, 158, sentId);
    result->AddSelectedFolder(sentId);
    ReadMessagesFromFolder(*sent, condition, order, false, *result);
  }
  // The result gets clones, not the caller's own objects.
  if (condition) result->SetWhere(condition->Clone());
  if (order) result->SetSort(order->Clone());
  return result;
}

void MailDatabase::ReadMessagesFromFolder(mapi::Folder& folder, MailWhereCondition* where, MailSortBy* sort,
                                          bool receiveFolder, MailQueryResult& result) {
  constexpr char16_t kOperation[] = u"ReadMessagesFromFolder";
  std::shared_ptr<mapi::Table> table;
  Check(folder.GetContentsTable(table), kOperation, 174);
  // Every direction other than Ascending passes true. The outcome is not checked, so a failed sort
  // does not stop the listing.
  if (sort) table->SortTable(SortColumn(sort->m_Field), sort->m_Direction != Ascending);
  // Values arrive in each row in this order. The code below takes the entry ID from row[0] and
  // IsMatch gets the whole row, so the order cannot change here alone.
  Check(table->SetColumns({mapi::PR_ENTRYID, mapi::PR_SENDER_NAME_W, mapi::PR_SENDER_EMAIL_ADDRESS_W,
                           mapi::PR_SUBJECT_W, mapi::PR_MESSAGE_DELIVERY_TIME, mapi::PR_CONTENT_LENGTH,
                           mapi::PR_MESSAGE_CLASS_W, mapi::PR_MESSAGE_FLAGS, mapi::PR_MSG_STATUS}),
        kOperation, 229);
  std::uint32_t remaining = 0;
  // The count is taken once and sets the number of queries: 25 rows are read as 10, 10 and 5.
  Check(table->GetRowCount(remaining), kOperation, 234);
  std::vector<mapi::Row> rows;
  MessageID id;
  while (remaining > 0) {
    const std::uint32_t batch = std::min(remaining, kBatchSize);
    remaining -= batch;
    // Rows are still expected at this point, so an empty batch is treated as a failure too.
    if (Failed(table->QueryRows(batch, rows)) || rows.empty()) {
      throw Exception(BString(u"Couldn't find the Mail store"), FunctionName(kOperation), 255);
    }
    for (const mapi::Row& row : rows) {
      // There are three answers: no match drops the row, a match adds the message, and anything
      // else queues it as undecided. Without a condition every row matches.
      const int match = where ? where->IsMatch(row, receiveFolder) : kMatch;
      if (match == kNoMatch) continue;
      auto message = std::make_shared<MailMessage>();
      // A row whose ID cannot be read still gives a message, with an empty ID.
      id.Init(row[0].IsError() ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(row[0].bytes));
      message->Assign(id, m_Store);
      if (match == kMatch) {
        result.AppendMessage(std::move(message));
      } else {
        result.QueueUndecidedMessage(std::move(message));
      }
    }
  }
}

DatabaseOperationResult MailDatabase::Insert(MailMessage* message) {
  constexpr char16_t kOperation[] = u"Insert";
  RequireStore(kOperation, 289);
  if (!message) return DoesNotExist;
  mapi::EntryId draftsId;
  // The message is created in the drafts folder and submitted from there once its recipient and
  // properties are set.
  const auto drafts = OpenStoreFolder(mapi::PR_CE_IPM_DRAFTS_ENTRYID, kOperation, 301, 304, draftsId);
  std::shared_ptr<mapi::Message> created;
  Check(drafts->CreateMessage(created), kOperation, 307);
  const bool sms = m_Name == BString(u"SMS");
  Check(created->ModifyRecipients({{PropValue::Long(mapi::PR_RECIPIENT_TYPE, mapi::MAPI_TO),
                                    PropValue::Text(mapi::PR_ADDRTYPE_W, sms ? u"SMS" : u"Mail"),
                                    PropValue::Text(mapi::PR_EMAIL_ADDRESS_W, ToText(message->GetReceiver()))}}),
        kOperation, 336);
  // The message's body text goes into the subject property; no separate body property is set here.
  const PropValue props[] = {PropValue::Text(mapi::PR_SUBJECT_W, ToText(message->GetBody())),
                             PropValue::Long(mapi::PR_MESSAGE_FLAGS, kUnsentFromMe),
                             PropValue::Long(mapi::PR_MSG_STATUS, sms ? kSmsStatus : kMailStatus)};
  Check(created->SetProps(props), kOperation, 360);
  // A refused submission is returned as a value, whereas failures in the earlier steps throw.
  return Failed(created->SubmitMessage()) ? Unknown : Success;
}

DatabaseOperationResult MailDatabase::Delete(MailMessage* message) {
  constexpr char16_t kOperation[] = u"Delete";
  RequireStore(kOperation, 377);
  if (!message) return DoesNotExist;
  const mapi::EntryId ids[] = {mapi::EntryId(message->GetID().Bytes().begin(), message->GetID().Bytes().end())};
  mapi::EntryId inboxId;
  HRESULT result = OpenReceiveFolder(kOperation, 389, 392, inboxId)->DeleteMessages(ids);
  // Partial completion means that the message was not deleted from this folder, so the sent folder
  // is tried next. The code is a warning, for which Failed is false, so it must be tested before
  // the final line or it would pass as Success.
  if (result == mapi::MAPI_W_PARTIAL_COMPLETION) {
    mapi::EntryId sentId;
    result = OpenStoreFolder(mapi::PR_IPM_SENTMAIL_ENTRYID, kOperation, 410, 413, sentId)->DeleteMessages(ids);
    // Neither folder could delete it.
    if (result == mapi::MAPI_W_PARTIAL_COMPLETION) return DoesNotExist;
  }
  return Failed(result) ? Unknown : Success;
}

std::int32_t MailDatabase::GetUnreadMessageCount() {
  constexpr char16_t kOperation[] = u"GetUnreadMessageCount";
  RequireStore(kOperation, 491);
  mapi::EntryId inboxId;
  const auto inbox = OpenReceiveFolder(kOperation, 506, 509, inboxId);
  const PropTag tag = mapi::PR_CONTENT_UNREAD;
  std::vector<PropValue> values;
  Check(inbox->GetProps(std::span(&tag, 1), values), kOperation, 523);
  // A folder that cannot tell gives an error value, not a count.
  if (values.empty() || values[0].tag != tag) return 0;
  return static_cast<std::int32_t>(values[0].number);
}

bool MailDatabase::CompareIDs(const MessageID& first, const MessageID& second) {
  RequireStore(u"CompareIDs", 534);
  bool same = false;
  // The session compares them because entry IDs with different bytes can name the same object. A
  // failed comparison counts as different.
  return !Failed(m_Session->CompareEntryIDs(first.Bytes(), second.Bytes(), same)) && same;
}

// Needs only the store's name, not an open store, so there is no RequireStore here.
void MailDatabase::Synchronize() { mapi::MailSyncMessages(m_Name.view(), kSyncFlags); }

void MailDatabase::DeleteStore() {
  // SendMessage returns only after the window has handled the close, so the store is taken down
  // after that.
  if (const win::HWND inbox = win::FindWindow(u"Inbox.MainWnd", nullptr)) win::SendMessage(inbox, win::WM_CLOSE, 0, 0);
  if (m_Sink) {
    if (m_Store) m_Store->Unadvise(m_Connection);
    // Keeps the destructor from unregistering a second time.
    m_Sink.reset();
  }
  // Needs the session, so it comes before CloseSession. The outcome is not checked: this object is
  // closed either way, and operations that require the store throw from then on.
  if (m_Session) m_Session->DeleteMsgStore(m_StoreID.Bytes());
  m_StoreID = MessageID();
  CloseSession();
}

}  // namespace Lumvik::database
