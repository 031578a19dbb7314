/*
 * Carries out the calls of the messaging store on top of one shared Backend. Callers go from
 * Initialize and Logon to a Session, then down through MsgStore, Folder and Message, each holding
 * little more than the Backend and its ids. Records are looked up again on each call, so an object
 * can outlive what it names and then mostly answers MAPI_E_NOT_FOUND. Tables and streams instead
 * work on their own copies and keep a read position. Each call that returns an HRESULT passes the
 * failure gate before it looks at its arguments.
 */
#include "platform/mapi/mapi.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/mapi/backend.h"
#include "platform/mapi/state.h"

namespace mapi {

using detail::Backend;
using detail::EntryKind;
using detail::FindProp;
using detail::Gate;
using detail::MakeEntryId;
using detail::ParseEntryId;
using wintypes::Failed;
using wintypes::S_OK;

namespace detail {

// The state is allocated once and never deleted, so code that runs during static destruction can
// still lock it.
stand_in::StandIn<TestState, KeptState>& State() {
  static auto& state = *new stand_in::StandIn<TestState, KeptState>;
  return state;
}

// Uses up one planned failure per call: with failingCalls at 2, the next two gated calls fail and
// the third passes. The lock ends with this function, so a caller can take the state lock itself
// after the gate.
HRESULT Gate() {
  auto state = State().Lock();
  if (state.test().failingCalls <= 0) return S_OK;
  --state.test().failingCalls;
  return MAPI_E_CALL_FAILED;
}

}  // namespace detail

namespace {

// Returns from the enclosing function, so it fits only functions that return HRESULT. The do/while
// makes it a single statement that takes a semicolon, also under an unbraced if.
#define MAPI_GATE()                                                      \
  do {                                                                   \
    if (const HRESULT planned = Gate(); Failed(planned)) return planned; \
  } while (false)

// <0, 0, >0 for two values of one column; a missing value sorts first.
int CompareValues(const PropValue* a, const PropValue* b) {
  // Two missing values compare equal (0); a missing `a` against a present `b` gives 0 - 1 = -1.
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  // The type is read from `a` alone, which is enough because both values come from the same
  // column.
  switch (PropType(a->tag)) {
    case PT_UNICODE: return a->text.compare(b->text);
    case PT_SYSTIME: return (a->time > b->time) - (a->time < b->time);
    // Two comparisons instead of a subtraction, which would wrap for unsigned numbers: 3 against 5
    // gives 0 - 1 = -1.
    case PT_LONG: return (a->number > b->number) - (a->number < b->number);
    // Other types, binary ones among them, count as equal, so a stable sort by such a column moves
    // only rows that lack it.
    default: return 0;
  }
}

// Gives exactly one value per requested tag, in the order asked, so callers can index the result
// by the position of their tag. PR_ENTRYID is answered from `entry` and not searched for in
// `props`.
std::vector<PropValue> ReadProps(const std::vector<PropValue>& props, std::span<const PropTag> tags,
                                 const EntryId& entry) {
  std::vector<PropValue> values;
  values.reserve(tags.size());
  for (PropTag tag : tags) {
    if (tag == PR_ENTRYID) {
      values.push_back(PropValue::Binary(tag, entry));
    } else if (const PropValue* value = FindProp(props, tag)) {
      values.push_back(*value);
    } else {
      // The id part of the tag survives and only the type changes: a missing PR_SUBJECT_W
      // (0x0037001F) comes back as 0x0037000A.
      values.push_back(PropValue::Error(tag, MAPI_E_NOT_FOUND));
    }
  }
  return values;
}

const char16_t* FolderName(detail::FolderKind kind) {
  switch (kind) {
    case detail::FolderKind::Inbox: return u"Inbox";
    case detail::FolderKind::SentItems: return u"Sent Items";
    case detail::FolderKind::Drafts: return u"Drafts";
    case detail::FolderKind::DeletedItems: return u"Deleted Items";
  }
  // Reached only when `kind` holds a number outside the four enumerators.
  return u"";
}

}  // namespace

// --- Table ---

HRESULT Table::SetColumns(std::vector<PropTag> columns) {
  MAPI_GATE();
  columns_ = std::move(columns);
  return S_OK;
}

HRESULT Table::SortTable(PropTag column, bool descending) {
  MAPI_GATE();
  if (column != 0) {
    // Sorts the full rows, so the column need not be among those set by SetColumns. Rows with
    // equal values keep their order, so sorting by a minor column first and the major one second
    // gives a two-level order.
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
      const int order = CompareValues(FindProp(a, column), FindProp(b, column));
      // Both directions use a strict comparison, as std::stable_sort requires. Rows lacking the
      // column come first when ascending and last when descending.
      return descending ? order > 0 : order < 0;
    });
  }
  // Runs for tag 0 too, which makes SortTable(0, false) a plain rewind.
  next_ = 0;
  return S_OK;
}

HRESULT Table::GetRowCount(std::uint32_t& count) {
  MAPI_GATE();
  // `next_` never passes the row count, so this cannot wrap: 10 rows with 4 read leave 6.
  count = static_cast<std::uint32_t>(rows_.size() - next_);
  return S_OK;
}

HRESULT Table::QueryRows(std::uint32_t count, std::vector<Row>& rows) {
  MAPI_GATE();
  {
    // Records the batch size asked for, not the number of rows given. The inner scope drops the
    // state lock before the rows are copied.
    auto state = detail::State().Lock();
    if (recordBatches_ && state.Recording()) state.test().rowBatches.push_back(count);
  }
  rows.clear();
  // With 10 rows, `next_` at 8 and a count of 5, the end is min(10, 13) = 10 and two rows are
  // given.
  const std::size_t end = std::min(rows_.size(), next_ + count);
  rows.reserve(end - next_);
  for (; next_ < end; ++next_) {
    const Row& row = rows_[next_];
    // Without SetColumns the caller gets each row with all its properties.
    if (columns_.empty()) {
      rows.push_back(row);
      continue;
    }
    // A projected row follows the order of `columns_`, so it is not necessarily sorted by tag.
    Row projected;
    projected.reserve(columns_.size());
    for (PropTag column : columns_) {
      const PropValue* value = FindProp(row, column);
      projected.push_back(value ? *value : PropValue::Error(column, MAPI_E_NOT_FOUND));
    }
    rows.push_back(std::move(projected));
  }
  return S_OK;
}

// --- Stream ---

HRESULT Stream::Stat(std::uint64_t& size) {
  MAPI_GATE();
  size = bytes_.size();
  return S_OK;
}

HRESULT Stream::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read) {
  MAPI_GATE();
  // Clamped to what is left: 100 bytes with the position at 90 and a count of 64 give 10. At the
  // end the call still succeeds, with `read` at 0.
  read = static_cast<std::uint32_t>(std::min<std::size_t>(count, bytes_.size() - position_));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (read) std::memcpy(buffer, bytes_.data() + position_, read);
  position_ += read;
  return S_OK;
}

// --- Message ---

HRESULT Message::GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values) {
  MAPI_GATE();
  // Before submission the values come from `pending_`, and PR_ENTRYID reads as an empty binary
  // value, not as an error.
  if (id_ == 0) {
    values = ReadProps(pending_, tags, {});
    return S_OK;
  }
  const auto record = backend_->FindMessage(id_);
  if (!record) return MAPI_E_NOT_FOUND;
  values = ReadProps(record->props, tags, MakeEntryId(EntryKind::Message, id_));
  return S_OK;
}

HRESULT Message::SetProps(std::span<const PropValue> values) {
  MAPI_GATE();
  // An unsubmitted message changes only in memory; nothing is written or notified until
  // SubmitMessage.
  if (id_ == 0) {
    for (const PropValue& value : values) detail::SetProp(pending_, value);
    return S_OK;
  }
  return backend_->ChangeMessage(id_, values) ? S_OK : MAPI_E_NOT_FOUND;
}

HRESULT Message::GetRecipientTable(std::shared_ptr<Table>& table) {
  MAPI_GATE();
  std::vector<Row> recipients = pendingRecipients_;
  if (id_ != 0) {
    const auto record = backend_->FindMessage(id_);
    if (!record) return MAPI_E_NOT_FOUND;
    recipients = record->recipients;
  }
  if (recipients.empty()) return MAPI_E_NO_RECIPIENTS;
  // Recipient rows are kept in the order their values were appended, and SubmitMessage adds the
  // display name at the end. Sorting by tag gives the order FindProp expects when the table looks
  // up columns.
  for (Row& row : recipients) std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
  table = std::make_shared<Table>(std::move(recipients));
  return S_OK;
}

HRESULT Message::ModifyRecipients(std::vector<Row> recipients) {
  MAPI_GATE();
  if (id_ != 0) return MAPI_E_CALL_FAILED;  // sent messages keep their recipients
  // Adds to the recipients of earlier calls; it does not replace them.
  for (Row& row : recipients) pendingRecipients_.push_back(std::move(row));
  return S_OK;
}

HRESULT Message::OpenProperty(PropTag tag, std::shared_ptr<Stream>& stream) {
  MAPI_GATE();
  const auto record = id_ ? backend_->FindMessage(id_) : std::optional<detail::MessageRecord>();
  const PropValue* value = FindProp(record ? record->props : pending_, tag);
  if (!value) return MAPI_E_NOT_FOUND;
  // The stream is filled from `bytes`, the member that holds PT_BINARY and PT_STRING8 values.
  stream = std::make_shared<Stream>(value->bytes);
  return S_OK;
}

HRESULT Message::SubmitMessage() {
  MAPI_GATE();
  // A message can be submitted once: the id set at the end of this method makes a second call fail
  // here.
  if (id_ != 0) return MAPI_E_CALL_FAILED;
  const auto store = backend_->FindStore(store_);
  if (!store) return MAPI_E_NOT_FOUND;
  testing::SubmittedMessage submitted;
  for (const Row& recipient : pendingRecipients_) {
    for (const PropValue& value : recipient) {
      if (value.tag == PR_ADDRTYPE_W) submitted.addressType = value.text;
      if (value.tag == PR_EMAIL_ADDRESS_W) submitted.address = value.text;
    }
  }
  if (const PropValue* subject = FindProp(pending_, PR_SUBJECT_W)) submitted.subject = subject->text;
  if (const PropValue* flags = FindProp(pending_, PR_MESSAGE_FLAGS)) submitted.flags = flags->number;
  if (const PropValue* status = FindProp(pending_, PR_MSG_STATUS)) submitted.status = status->number;
  {
    // The state lock must be gone before AddMessage, since that notifies sinks, and a sink calling
    // back into this API would need the same lock in Gate.
    auto state = detail::State().Lock();
    if (state.Recording()) state.test().submissions.push_back(submitted);
  }
  detail::MessageRecord record;
  record.props = pending_;
  // Clears only the unsent bit: flags 0x09 are stored as 0x01, so the read bit stays.
  detail::SetProp(record.props, PropValue::Long(PR_MESSAGE_FLAGS, submitted.flags & ~MSGFLAG_UNSENT));
  for (Row recipient : pendingRecipients_) {
    recipient.push_back(PropValue::Text(PR_DISPLAY_NAME_W, submitted.address));
    record.recipients.push_back(std::move(recipient));
  }
  // From here on the object stands for the stored message, and its methods go to the Backend
  // instead of `pending_`.
  id_ = backend_->AddMessage(store->folders[static_cast<int>(detail::FolderKind::SentItems)], std::move(record));
  return S_OK;
}

// --- Folder ---

HRESULT Folder::GetContentsTable(std::shared_ptr<Table>& table) {
  MAPI_GATE();
  if (!backend_->FindFolder(id_)) return MAPI_E_NOT_FOUND;
  std::vector<Row> rows;
  for (auto& [id, record] : backend_->MessagesIn(id_)) {
    // The entry id is derived from the message id for each row. SetProp inserts it at its place by
    // tag, which later column lookups rely on.
    detail::SetProp(record.props, PropValue::Binary(PR_ENTRYID, MakeEntryId(EntryKind::Message, id)));
    rows.push_back(std::move(record.props));
  }
  // `true` marks a contents table, whose batch sizes QueryRows records.
  table = std::make_shared<Table>(std::move(rows), true);
  return S_OK;
}

HRESULT Folder::GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values) {
  MAPI_GATE();
  const auto folder = backend_->FindFolder(id_);
  if (!folder) return MAPI_E_NOT_FOUND;
  std::uint32_t unread = 0;
  for (const auto& [id, record] : backend_->MessagesIn(id_)) {
    const PropValue* flags = FindProp(record.props, PR_MESSAGE_FLAGS);
    // A message without a flags property counts as unread.
    if (!flags || !(flags->number & MSGFLAG_READ)) ++unread;
  }
  // Listed in ascending tag order, 0x3001001F before 0x36030003, the order FindProp expects; keep
  // it when adding a property.
  const std::vector<PropValue> props{PropValue::Text(PR_DISPLAY_NAME_W, FolderName(folder->kind)),
                                     PropValue::Long(PR_CONTENT_UNREAD, unread)};
  values = ReadProps(props, tags, MakeEntryId(EntryKind::Folder, id_));
  return S_OK;
}

HRESULT Folder::CreateMessage(std::shared_ptr<Message>& message) {
  MAPI_GATE();
  if (!backend_->FindFolder(id_)) return MAPI_E_NOT_FOUND;
  // Id 0 marks the message as unsubmitted. It does not show up in this folder, and SubmitMessage
  // files it under the store's Sent Items.
  message = std::make_shared<Message>(backend_, store_, id_, 0);
  return S_OK;
}

HRESULT Folder::DeleteMessages(std::span<const EntryId> ids) {
  MAPI_GATE();
  bool partial = false;
  for (const EntryId& entry : ids) {
    const auto id = ParseEntryId(entry, EntryKind::Message);
    const auto record = id ? backend_->FindMessage(*id) : std::nullopt;
    // A bad id does not stop the loop; the remaining messages are still deleted. An id listed
    // twice is gone by its second turn and makes the result partial.
    if (!record || record->folder != id_ || !backend_->RemoveMessage(*id)) partial = true;
  }
  // MAPI_W_PARTIAL_COMPLETION has the top bit clear, so it is a success code and a check with
  // Failed does not catch it.
  return partial ? MAPI_W_PARTIAL_COMPLETION : S_OK;
}

// --- MsgStore ---

HRESULT MsgStore::GetReceiveFolder(EntryId& folder) {
  MAPI_GATE();
  const auto store = backend_->FindStore(id_);
  if (!store) return MAPI_E_NOT_FOUND;
  folder = MakeEntryId(EntryKind::Folder, store->folders[static_cast<int>(detail::FolderKind::Inbox)]);
  return S_OK;
}

HRESULT MsgStore::GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values) {
  MAPI_GATE();
  const auto store = backend_->FindStore(id_);
  if (!store) return MAPI_E_NOT_FOUND;
  const auto folder = [&](detail::FolderKind kind) {
    return MakeEntryId(EntryKind::Folder, store->folders[static_cast<int>(kind)]);
  };
  std::vector<PropValue> props{PropValue::Text(PR_DISPLAY_NAME_W, store->name),
                               PropValue::Binary(PR_IPM_SENTMAIL_ENTRYID, folder(detail::FolderKind::SentItems)),
                               PropValue::Binary(PR_CE_IPM_DRAFTS_ENTRYID, folder(detail::FolderKind::Drafts))};
  // Keeps the list sorted by tag for FindProp, however the entries above are ordered.
  std::sort(props.begin(), props.end(), [](const PropValue& a, const PropValue& b) { return a.tag < b.tag; });
  values = ReadProps(props, tags, MakeEntryId(EntryKind::Store, id_));
  return S_OK;
}

HRESULT MsgStore::OpenEntry(std::span<const std::uint8_t> id, std::shared_ptr<Folder>& folder) {
  MAPI_GATE();
  const auto folderId = ParseEntryId(id, EntryKind::Folder);
  const auto record = folderId ? backend_->FindFolder(*folderId) : std::nullopt;
  // A valid folder id of another store is refused as not found.
  if (!record || record->store != id_) return MAPI_E_NOT_FOUND;
  folder = std::make_shared<Folder>(backend_, id_, *folderId);
  return S_OK;
}

HRESULT MsgStore::OpenEntry(std::span<const std::uint8_t> id, std::shared_ptr<Message>& message) {
  MAPI_GATE();
  const auto messageId = ParseEntryId(id, EntryKind::Message);
  const auto record = messageId ? backend_->FindMessage(*messageId) : std::nullopt;
  // A message record names only its folder, so its store is found through that folder. A malformed
  // id, a missing message and a missing folder all end in the same empty optional.
  const auto folder = record ? backend_->FindFolder(record->folder) : std::nullopt;
  if (!folder || folder->store != id_) return MAPI_E_NOT_FOUND;
  message = std::make_shared<Message>(backend_, id_, record->folder, *messageId);
  return S_OK;
}

HRESULT MsgStore::Advise(std::uint32_t eventMask, std::shared_ptr<IAdviseSink> sink, std::uint32_t& connection) {
  MAPI_GATE();
  if (!sink || !backend_->FindStore(id_)) return wintypes::E_INVALIDARG;
  connection = backend_->Advise(id_, eventMask, std::move(sink));
  return S_OK;
}

HRESULT MsgStore::Unadvise(std::uint32_t connection) {
  MAPI_GATE();
  return backend_->Unadvise(connection) ? S_OK : MAPI_E_NOT_FOUND;
}

// --- Session ---

HRESULT Session::GetMsgStoresTable(std::shared_ptr<Table>& table) {
  MAPI_GATE();
  std::vector<Row> rows;
  for (const auto& [id, store] : backend_->Stores()) {
    Row row{PropValue::Binary(PR_ENTRYID, MakeEntryId(EntryKind::Store, id)),
            PropValue::Text(PR_DISPLAY_NAME_W, store.name)};
    // A store without a transport has no such value in its row, so QueryRows gives an error value
    // if that column was set. Appending it last keeps the row sorted by tag.
    if (store.transport) row.push_back(PropValue::Text(PR_CE_TRANSPORT_PROVIDER_W, *store.transport));
    rows.push_back(std::move(row));
  }
  table = std::make_shared<Table>(std::move(rows));
  return S_OK;
}

HRESULT Session::OpenMsgStore(std::span<const std::uint8_t> id, std::shared_ptr<MsgStore>& store) {
  MAPI_GATE();
  const auto storeId = ParseEntryId(id, EntryKind::Store);
  if (!storeId || !backend_->FindStore(*storeId)) return MAPI_E_NOT_FOUND;
  store = std::make_shared<MsgStore>(backend_, *storeId);
  return S_OK;
}

HRESULT Session::CompareEntryIDs(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
                                 bool& same) {
  MAPI_GATE();
  // The four-iterator std::equal also compares lengths, so a prefix does not match. Empty ids name
  // nothing and are never the same, not even as each other.
  same = !first.empty() && std::equal(first.begin(), first.end(), second.begin(), second.end());
  return S_OK;
}

HRESULT Session::DeleteMsgStore(std::span<const std::uint8_t> id) {
  MAPI_GATE();
  const auto storeId = ParseEntryId(id, EntryKind::Store);
  if (!storeId || !backend_->FindStore(*storeId)) return MAPI_E_NOT_FOUND;
  // Objects already opened on the store stay alive, but their later lookups find no record.
  backend_->RemoveStore(*storeId);
  return S_OK;
}

HRESULT Session::Logoff() {
  MAPI_GATE();
  // Releases nothing: the session keeps its Backend until its last owner lets go.
  return S_OK;
}

// --- Entry points ---

HRESULT Initialize() {
  MAPI_GATE();
  ++detail::State().Lock().kept().initializeCount;
  return S_OK;
}

void Uninitialize() {
  auto state = detail::State().Lock();
  // Surplus calls stop at 0, so the next Initialize always brings the count to at least 1.
  if (state.kept().initializeCount > 0) --state.kept().initializeCount;
}

HRESULT Logon(std::shared_ptr<Session>& session) {
  MAPI_GATE();
  {
    // A planned logon failure is reported ahead of a missing Initialize. The scope frees the state
    // lock before the data file may have to be opened.
    auto state = detail::State().Lock();
    if (state.test().logonFails) return MAPI_E_CALL_FAILED;
    if (state.kept().initializeCount <= 0) return MAPI_E_NOT_INITIALIZED;
  }
  // ForCurrentRoot throws when the file cannot be opened; callers of this API get an HRESULT
  // instead.
  try {
    session = std::make_shared<Session>(Backend::ForCurrentRoot());
  } catch (const std::exception&) {
    return MAPI_E_CALL_FAILED;
  }
  return S_OK;
}

HRESULT MailSyncMessages(std::u16string_view account, std::uint32_t flags) {
  MAPI_GATE();
  // Taken only after the gate, which locks the same state itself.
  auto state = detail::State().Lock();
  if (state.Recording()) state.test().syncs.emplace_back(std::u16string(account), flags);
  return S_OK;
}

HRESULT MailComposeMessage(std::u16string_view account, std::u16string_view to, std::u16string_view body) {
  MAPI_GATE();
  auto state = detail::State().Lock();
  if (state.Recording()) {
    // Joined into one string: account "SMS", recipient "123" and body "Hi" are recorded as
    // "SMS|123|Hi".
    state.test().composes.push_back(std::u16string(account) + u"|" + std::u16string(to) + u"|" + std::u16string(body));
  }
  return S_OK;
}

HRESULT MailComposeMessage(const MAILCOMPOSEFIELDS* fields) {
  MAPI_GATE();
  if (!fields) return wintypes::E_INVALIDARG;
  auto state = detail::State().Lock();
  if (state.Recording()) {
    // Keeps a null pointer (nullopt) apart from an empty string, and copies the text because the
    // pointers belong to the caller.
    const auto text = [](const char16_t* value) { return value ? std::optional<std::u16string>(value) : std::nullopt; };
    state.test().composeRecords.push_back(
        {fields->cbSize, fields->dwFlags, text(fields->pszAccount), text(fields->pszTo)});
  }
  return S_OK;
}

HRESULT MailDisplayMessage(std::span<const std::uint8_t> id) {
  MAPI_GATE();
  auto state = detail::State().Lock();
  // The id bytes are recorded as given, without being parsed or looked up.
  if (state.Recording()) state.test().displays.emplace_back(id.begin(), id.end());
  return S_OK;
}

}  // namespace mapi
