/*
 * Carries out a test's requests against two shared places: the Backend of the current device root,
 * which holds stores, folders and messages, and the locked State, which holds the planned failures
 * and the recorded requests. Entry ids are parsed to numeric ids on the way in and built again on
 * the way out. Messages pass through RecordOf, which turns plain fields into a property list,
 * before the Backend stores them.
 */
#include "platform/mapi/test_control.h"

#include "platform/mapi/backend.h"
#include "platform/mapi/state.h"

namespace mapi::testing {

namespace {

using detail::Backend;
using detail::EntryKind;

// An entry id that does not parse as `kind` becomes 0, and the caller goes on with that id instead
// of stopping.
std::int64_t IdOf(const EntryId& entry, EntryKind kind) { return detail::ParseEntryId(entry, kind).value_or(0); }

// The order matters: the bodies come before the status because they add bits to it, and `extra`
// comes last so that its values are set after the standard ones.
detail::MessageRecord RecordOf(const MessageData& message) {
  detail::MessageRecord record;
  std::uint32_t status = message.status;
  const auto text = [&](PropTag tag, const std::u16string& value) {
    if (!value.empty()) detail::SetProp(record.props, PropValue::Text(tag, value));
  };
  // The bit goes into the local `status`, not into a property, and an empty value leaves both the
  // property and the bit out.
  const auto bytes = [&](PropTag tag, const std::string& value, std::uint32_t bit) {
    if (value.empty()) return;
    detail::SetProp(record.props, PropValue::Binary(tag, Bytes(value.begin(), value.end())));
    status |= bit;
  };
  text(PR_SENDER_NAME_W, message.sender);
  text(PR_SENDER_EMAIL_ADDRESS_W, message.senderAddress);
  text(PR_SUBJECT_W, message.subject);
  if (message.deliveryTime)
    detail::SetProp(record.props, PropValue::Time(PR_MESSAGE_DELIVERY_TIME, message.deliveryTime));
  if (message.size) detail::SetProp(record.props, PropValue::Long(PR_CONTENT_LENGTH, message.size));
  bytes(PR_CE_MIME_TEXT, message.mimeText, 0x08000000);
  bytes(PR_BODY_A, message.plainBody, 0x10000000);
  bytes(PR_BODY_HTML_A, message.htmlBody, 0x80000000);
  detail::SetProp(record.props, PropValue::Text(PR_MESSAGE_CLASS_W, message.messageClass));
  detail::SetProp(record.props, PropValue::Long(PR_MESSAGE_FLAGS, message.flags));
  // Must follow the three body calls. With a given status of 0, a MIME text and an HTML body, the
  // stored value is 0x08000000 | 0x80000000 = 0x88000000.
  detail::SetProp(record.props, PropValue::Long(PR_MSG_STATUS, status));
  for (const PropValue& value : message.extra) detail::SetProp(record.props, value);
  for (const Recipient& recipient : message.recipients) {
    record.recipients.push_back({PropValue::Long(PR_RECIPIENT_TYPE, recipient.type),
                                 PropValue::Text(PR_DISPLAY_NAME_W, recipient.name),
                                 PropValue::Text(PR_EMAIL_ADDRESS_W, recipient.address)});
  }
  return record;
}

}  // namespace

Control::Control() {
  Backend::Forget();
  detail::State().StartRecording();
}

Control::~Control() {
  detail::State().Reset();
  Backend::Forget();
}

void Control::Reopen() { Backend::Forget(); }

void Control::SetStoreNames(std::vector<std::u16string> names) {
  // Fetched once, so the removals and the additions work on the same Backend. An empty `names`
  // only removes.
  const auto backend = Backend::ForCurrentRoot();
  for (const auto& [id, store] : backend->Stores()) backend->RemoveStore(id);
  for (std::u16string& name : names) backend->AddStore(std::move(name));
}

void Control::FailLogon(bool fail) { detail::State().Lock().test().logonFails = fail; }

EntryId Control::AddStore(std::u16string name) {
  return detail::MakeEntryId(EntryKind::Store, Backend::ForCurrentRoot()->AddStore(std::move(name)));
}

// The enumerator's value is the index into the store's `folders`, so the order of FolderKind has
// to match the order in which the Backend fills them. A store that is not found gives a folder
// entry id made from 0.
EntryId Control::Folder(const EntryId& store, FolderKind kind) const {
  const auto record = Backend::ForCurrentRoot()->FindStore(IdOf(store, EntryKind::Store));
  return detail::MakeEntryId(EntryKind::Folder, record ? record->folders[static_cast<int>(kind)] : 0);
}

void Control::SetStoreTransport(const EntryId& store, std::u16string transport) {
  Backend::ForCurrentRoot()->SetStoreTransport(IdOf(store, EntryKind::Store), std::move(transport));
}

EntryId Control::AddMessage(const EntryId& folder, const MessageData& message) {
  return detail::MakeEntryId(EntryKind::Message,
                             Backend::ForCurrentRoot()->AddMessage(IdOf(folder, EntryKind::Folder), RecordOf(message)));
}

// The text travels as the subject and no body is set, so no body bit is added to the status. An
// empty text leaves out both subject and size, and a delivery time of 0 is left out too.
EntryId Control::DeliverSms(const EntryId& store, std::u16string sender, std::u16string text,
                            std::uint64_t deliveryTime) {
  MessageData sms;
  sms.messageClass = u"IPM.SMStext";
  // Copied here before the next line moves `sender` away.
  sms.senderAddress = sender;
  sms.sender = std::move(sender);
  // Two bytes for each UTF-16 unit, so "Hello" gives 10. Taken before `text` is moved into the
  // subject.
  sms.size = static_cast<std::uint32_t>(text.size() * 2);
  sms.subject = std::move(text);
  sms.deliveryTime = deliveryTime;
  return AddMessage(Folder(store, FolderKind::Inbox), sms);
}

bool Control::ChangeMessage(const EntryId& message, std::vector<PropValue> values) {
  return Backend::ForCurrentRoot()->ChangeMessage(IdOf(message, EntryKind::Message), values);
}

// The id handed back differs from the one passed in, so callers go on with the result. A move the
// Backend does not make gives nullopt.
std::optional<EntryId> Control::MoveMessage(const EntryId& message, const EntryId& folder) {
  const auto id =
      Backend::ForCurrentRoot()->MoveMessage(IdOf(message, EntryKind::Message), IdOf(folder, EntryKind::Folder));
  if (!id) return std::nullopt;
  return detail::MakeEntryId(EntryKind::Message, *id);
}

bool Control::DeleteMessage(const EntryId& message) {
  return Backend::ForCurrentRoot()->RemoveMessage(IdOf(message, EntryKind::Message));
}

void Control::RepeatCreated(const EntryId& message) {
  Backend::ForCurrentRoot()->NotifyCreated(IdOf(message, EntryKind::Message));
}

// A missing message and a missing property both give nullopt. `value` points into the properties
// of `record`, so the property is copied out before `record` goes.
std::optional<PropValue> Control::ReadProp(const EntryId& message, PropTag tag) const {
  const auto record = Backend::ForCurrentRoot()->FindMessage(IdOf(message, EntryKind::Message));
  const PropValue* value = record ? detail::FindProp(record->props, tag) : nullptr;
  return value ? std::optional(*value) : std::nullopt;
}

// Sets the count and does not add to it: 2 followed by 1 leaves one failure planned, and 0 cancels
// the plan.
void Control::FailNextCalls(int count) { detail::State().Lock().test().failingCalls = count; }
void Control::NotifyOnOwnThread(bool ownThread) { detail::State().Lock().test().notifyOnOwnThread = ownThread; }

// This and the getters below return copies taken under the lock, so a list already fetched does
// not grow with later requests.
std::vector<std::pair<std::u16string, std::uint32_t>> Control::Syncs() const {
  return detail::State().Lock().test().syncs;
}
std::vector<std::u16string> Control::Composes() const { return detail::State().Lock().test().composes; }
std::vector<ComposeRecord> Control::ComposeRecords() const { return detail::State().Lock().test().composeRecords; }
std::vector<EntryId> Control::Displays() const { return detail::State().Lock().test().displays; }
std::vector<std::uint32_t> Control::RowBatches() const { return detail::State().Lock().test().rowBatches; }

std::vector<SubmittedMessage> Control::Submissions() const { return detail::State().Lock().test().submissions; }

}  // namespace mapi::testing
