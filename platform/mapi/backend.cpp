/*
 * Holds the messaging stores, folders, messages and subscriptions in memory and mirrors all but
 * the subscriptions in a SQLite file, which is loaded once on construction. Lookups return copies
 * made under mutex_, so callers never hold references into the maps. Changes run under the same
 * lock, and the message operations then call Notify after releasing it, so sinks run without it.
 * Stores, folders and messages draw their ids from one counter.
 */
#include "platform/mapi/backend.h"

#include <algorithm>
#include <thread>

#include "platform/device/device_path.h"
#include "platform/mapi/state.h"
#include "platform/sqlite/sqlite.h"

namespace mapi::detail {

namespace {

using sqlite::Statement;
using sqlite::WriteTransaction;

constexpr char16_t kStoreFile[] = u"\\messaging.db";
constexpr std::size_t kEntryIdSize = 9;

// In props, recipient 0 marks the message's own properties and recipients count from 1. The value
// column has no declared type, so SQLite keeps integers, text and blobs as they were bound.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS stores(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS store_transports(store INTEGER PRIMARY KEY, transport TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY, store INTEGER NOT NULL, kind INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY, folder INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS props(message INTEGER NOT NULL, recipient INTEGER NOT NULL, tag INTEGER NOT NULL,"
    " value, PRIMARY KEY(message, recipient, tag));";

// The type part of the tag decides which field of the value is stored. ReadValue must choose the
// same way, or a saved property comes back in the wrong field.
void BindValue(Statement& statement, int index, const PropValue& value) {
  switch (PropType(value.tag)) {
    case PT_UNICODE: statement.Bind(index, std::u16string_view(value.text)); break;
    case PT_SYSTIME: statement.Bind(index, static_cast<std::int64_t>(value.time)); break;
    case PT_BINARY:
    case PT_STRING8: statement.BindBlob(index, value.bytes); break;
    default: statement.Bind(index, static_cast<std::int64_t>(value.number)); break;
  }
}

PropValue ReadValue(const Statement& statement, int column, PropTag tag) {
  PropValue value;
  value.tag = tag;
  switch (PropType(tag)) {
    case PT_UNICODE: value.text = statement.Text(column); break;
    case PT_SYSTIME: value.time = static_cast<std::uint64_t>(statement.Integer(column)); break;
    case PT_BINARY:
    case PT_STRING8: {
      const auto blob = statement.Blob(column);
      value.bytes.assign(blob.begin(), blob.end());
      break;
    }
    default: value.number = static_cast<std::uint32_t>(statement.Integer(column)); break;
  }
  return value;
}

std::shared_ptr<Backend>& Slot() {
  // Allocated once and never destroyed, so code running during static destruction can still use
  // it. The lock below is kept the same way.
  static auto& slot = *new std::shared_ptr<Backend>;
  return slot;
}

std::mutex& SlotLock() {
  static auto& lock = *new std::mutex;
  return lock;
}

}  // namespace

// An entry id is nine bytes: the kind, then the id with its low byte first. Id 258 becomes 2, 1
// and six zeros after the kind byte.
EntryId MakeEntryId(EntryKind kind, std::int64_t id) {
  EntryId bytes(kEntryIdSize);
  bytes[0] = static_cast<std::uint8_t>(kind);
  for (std::size_t i = 0; i < 8; ++i)
    bytes[1 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(id) >> (8 * i));
  return bytes;
}

std::optional<std::int64_t> ParseEntryId(std::span<const std::uint8_t> id, EntryKind kind) {
  // The size is tested first, so an empty id is refused before its first byte is read. An id of
  // another kind is refused too, so a folder id cannot pass for a message.
  if (id.size() != kEntryIdSize || id[0] != static_cast<std::uint8_t>(kind)) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(id[1 + i]) << (8 * i);
  return static_cast<std::int64_t>(value);
}

// Keeps the list sorted by tag with one value per tag: an existing value is replaced, a new one
// goes in at its sorted place. FindProp's binary search relies on that order.
void SetProp(std::vector<PropValue>& props, PropValue value) {
  const auto at = std::lower_bound(props.begin(), props.end(), value.tag,
                                   [](const PropValue& prop, PropTag tag) { return prop.tag < tag; });
  if (at != props.end() && at->tag == value.tag) {
    *at = std::move(value);
  } else {
    props.insert(at, std::move(value));
  }
}

// Returns null when the tag is absent. The pointer leads into the list and is invalid once the
// list changes.
const PropValue* FindProp(const std::vector<PropValue>& props, PropTag tag) {
  const auto at = std::lower_bound(props.begin(), props.end(), tag,
                                   [](const PropValue& prop, PropTag wanted) { return prop.tag < wanted; });
  return at != props.end() && at->tag == tag ? &*at : nullptr;
}

std::shared_ptr<Backend> Backend::ForCurrentRoot() {
  std::lock_guard guard(SlotLock());
  // The file is chosen when the object is first needed; a different root takes effect only after
  // Forget.
  if (!Slot()) {
    const auto file = device::MapPath(kStoreFile);
    Slot() = std::make_shared<Backend>(file ? *file : device::Root() / "messaging.db");
  }
  return Slot();
}

// Drops only the shared slot. Holders of the old pointer keep that Backend and its connection
// alive, while the next ForCurrentRoot opens a new one.
void Backend::Forget() {
  std::lock_guard guard(SlotLock());
  Slot().reset();
}

Backend::Backend(const std::filesystem::path& file)
    : connection_(std::make_unique<sqlite::Connection>(sqlite::OpenShared(file, "messaging store"))) {
  // The tables must exist before Load prepares its queries on them.
  connection_->Execute(kSchema);
  Load();
}

Backend::~Backend() = default;

// The order of the queries matters: transports and folders attach to stores already read, and
// properties to messages already read. It takes no lock because it runs inside the constructor,
// before the object is shared.
void Backend::Load() {
  Statement stores(*connection_, "SELECT id, name FROM stores");
  while (stores.Step()) stores_[stores.Integer(0)].name = stores.Text(1);
  Statement transports(*connection_, "SELECT store, transport FROM store_transports");
  while (transports.Step()) {
    const auto store = stores_.find(transports.Integer(0));
    if (store != stores_.end()) store->second.transport = transports.Text(1);
  }
  Statement folders(*connection_, "SELECT id, store, kind FROM folders");
  while (folders.Step()) {
    // The kind is used as an index into the store's folder array, so a value from the file is
    // forced into 0 to 3.
    const auto kind = static_cast<FolderKind>(std::clamp<std::int64_t>(folders.Integer(2), 0, 3));
    folders_[folders.Integer(0)] = {folders.Integer(1), kind};
    const auto store = stores_.find(folders.Integer(1));
    if (store != stores_.end()) store->second.folders[static_cast<int>(kind)] = folders.Integer(0);
  }
  Statement messages(*connection_, "SELECT id, folder FROM messages");
  while (messages.Step()) messages_[messages.Integer(0)].folder = messages.Integer(1);
  // Sorting by tag lets the rows be appended while keeping the order that SetProp and FindProp
  // need.
  Statement props(*connection_, "SELECT message, recipient, tag, value FROM props ORDER BY message, recipient, tag");
  while (props.Step()) {
    const auto message = messages_.find(props.Integer(0));
    // Properties without a message row are skipped, as indexing the map would create an empty
    // message.
    if (message == messages_.end()) continue;
    const auto tag = static_cast<PropTag>(props.Integer(2));
    const std::int64_t recipient = props.Integer(1);
    if (recipient == 0) {
      message->second.props.push_back(ReadValue(props, 3, tag));
    } else {
      auto& recipients = message->second.recipients;
      // Recipient n lives at index n - 1. If rows exist for 1 and 3 only, the list grows to three
      // and the second stays empty.
      if (recipients.size() < static_cast<std::size_t>(recipient))
        recipients.resize(static_cast<std::size_t>(recipient));
      recipients[static_cast<std::size_t>(recipient - 1)].push_back(ReadValue(props, 3, tag));
    }
  }
  for (const auto* table : {"stores", "folders", "messages"}) {
    Statement maximum(*connection_, (std::string("SELECT MAX(id) FROM ") + table).c_str());
    // The counter must pass the ids of all three tables: maxima of 1, 5 and 9 make the next id 10.
    // MAX over an empty table is null and leaves the counter alone.
    if (maximum.Step() && !maximum.IsNull(0)) nextId_ = std::max(nextId_, maximum.Integer(0) + 1);
  }
}

// Writes the whole record in one transaction, so no other reader of the file sees half a message.
// The caller must hold mutex_. Tags must be unique within each property list, since a repeat
// violates the primary key.
void Backend::PersistMessage(std::int64_t id, const MessageRecord& record) {
  WriteTransaction transaction(*connection_);
  // Old rows go first: they would collide with the new ones, and properties no longer in the
  // record would otherwise survive.
  Statement clear(*connection_, "DELETE FROM props WHERE message = ?");
  clear.Bind(1, id).Run();
  Statement message(*connection_, "INSERT OR REPLACE INTO messages(id, folder) VALUES(?, ?)");
  message.Bind(1, id).Bind(2, record.folder).Run();
  Statement prop(*connection_, "INSERT INTO props(message, recipient, tag, value) VALUES(?, ?, ?, ?)");
  const auto write = [&](std::int64_t recipient, const PropValue& value) {
    prop.Bind(1, id).Bind(2, recipient).Bind(3, static_cast<std::int64_t>(value.tag));
    BindValue(prop, 4, value);
    prop.Run();
  };
  for (const PropValue& value : record.props) write(0, value);
  for (std::size_t i = 0; i < record.recipients.size(); ++i) {
    for (const PropValue& value : record.recipients[i]) write(static_cast<std::int64_t>(i + 1), value);
  }
  transaction.Commit();
}

// Touches only the database; the caller holds mutex_ and removes the map entry itself.
void Backend::EraseMessage(std::int64_t id) {
  WriteTransaction transaction(*connection_);
  Statement props(*connection_, "DELETE FROM props WHERE message = ?");
  props.Bind(1, id).Run();
  Statement message(*connection_, "DELETE FROM messages WHERE id = ?");
  message.Bind(1, id).Run();
  transaction.Commit();
}

std::vector<std::pair<std::int64_t, StoreRecord>> Backend::Stores() const {
  std::lock_guard guard(mutex_);
  return {stores_.begin(), stores_.end()};
}

std::optional<StoreRecord> Backend::FindStore(std::int64_t store) const {
  std::lock_guard guard(mutex_);
  const auto found = stores_.find(store);
  return found == stores_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<FolderRecord> Backend::FindFolder(std::int64_t folder) const {
  std::lock_guard guard(mutex_);
  const auto found = folders_.find(folder);
  return found == folders_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<MessageRecord> Backend::FindMessage(std::int64_t message) const {
  std::lock_guard guard(mutex_);
  const auto found = messages_.find(message);
  return found == messages_.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::pair<std::int64_t, MessageRecord>> Backend::MessagesIn(std::int64_t folder) const {
  std::lock_guard guard(mutex_);
  std::vector<std::pair<std::int64_t, MessageRecord>> messages;
  // Looks at every message, since nothing indexes them by folder. An unknown folder gives an empty
  // list.
  for (const auto& [id, message] : messages_) {
    if (message.folder == folder) messages.emplace_back(id, message);
  }
  return messages;
}

// Creates the store together with one folder of each of the four kinds. With the counter at 10,
// the store gets 10, its folders 11 to 14, and the next id is 15.
std::int64_t Backend::AddStore(std::u16string name) {
  std::lock_guard guard(mutex_);
  WriteTransaction transaction(*connection_);
  const std::int64_t id = nextId_++;
  Statement store(*connection_, "INSERT INTO stores(id, name) VALUES(?, ?)");
  store.Bind(1, id).Bind(2, std::u16string_view(name)).Run();
  // The name was bound as a view, so it is moved away only after Run has used it.
  StoreRecord record{std::move(name)};
  Statement folder(*connection_, "INSERT INTO folders(id, store, kind) VALUES(?, ?, ?)");
  for (std::int64_t kind = 0; kind < 4; ++kind) {
    const std::int64_t folderId = nextId_++;
    folder.Bind(1, folderId).Bind(2, id).Bind(3, kind).Run();
    record.folders[kind] = folderId;
    folders_[folderId] = {id, static_cast<FolderKind>(kind)};
  }
  transaction.Commit();
  stores_[id] = std::move(record);
  return id;
}

void Backend::RemoveStore(std::int64_t store) {
  std::lock_guard guard(mutex_);
  WriteTransaction transaction(*connection_);
  // StoreOfFolder reads folders_, so the messages must be sorted out before the folders are erased
  // from it.
  for (auto message = messages_.begin(); message != messages_.end();) {
    if (StoreOfFolder(message->second.folder) != store) {
      ++message;
      continue;
    }
    Statement props(*connection_, "DELETE FROM props WHERE message = ?");
    props.Bind(1, message->first).Run();
    message = messages_.erase(message);
  }
  // The subquery needs the folder rows, so this has to run before they are deleted.
  Statement messages(*connection_, "DELETE FROM messages WHERE folder IN (SELECT id FROM folders WHERE store = ?)");
  messages.Bind(1, store).Run();
  Statement folders(*connection_, "DELETE FROM folders WHERE store = ?");
  folders.Bind(1, store).Run();
  Statement stores(*connection_, "DELETE FROM stores WHERE id = ?");
  stores.Bind(1, store).Run();
  Statement transports(*connection_, "DELETE FROM store_transports WHERE store = ?");
  transports.Bind(1, store).Run();
  transaction.Commit();
  std::erase_if(folders_, [store](const auto& folder) { return folder.second.store == store; });
  stores_.erase(store);
  // Subscriptions to the store end with it, and no event is sent for the removal.
  std::erase_if(subscriptions_, [store](const auto& subscription) { return subscription.second.store == store; });
}

void Backend::SetStoreTransport(std::int64_t store, std::u16string transport) {
  std::lock_guard guard(mutex_);
  const auto found = stores_.find(store);
  // An unknown store is ignored, so no transport row is written for it.
  if (found == stores_.end()) return;
  Statement write(*connection_, "INSERT OR REPLACE INTO store_transports(store, transport) VALUES(?, ?)");
  write.Bind(1, store).Bind(2, std::u16string_view(transport)).Run();
  found->second.transport = std::move(transport);
}

// Takes no lock: the caller must hold mutex_. An unknown folder gives 0.
std::int64_t Backend::StoreOfFolder(std::int64_t folder) const {
  const auto found = folders_.find(folder);
  return found == folders_.end() ? 0 : found->second.store;
}

std::int64_t Backend::AddMessage(std::int64_t folder, MessageRecord record) {
  record.folder = folder;
  std::int64_t id = 0;
  {
    std::lock_guard guard(mutex_);
    id = nextId_++;
    // The database comes first, so if writing throws, the map has no message that the file lacks.
    // The id is used up either way.
    PersistMessage(id, record);
    messages_[id] = std::move(record);
  }
  NotifyCreated(id);
  return id;
}

void Backend::NotifyCreated(std::int64_t message) {
  std::int64_t store = 0;
  std::int64_t folder = 0;
  bool inbox = false;
  {
    std::lock_guard guard(mutex_);
    const auto found = messages_.find(message);
    // The lock was released since the message was added, so another thread may have removed it;
    // then there is nothing to report.
    if (found == messages_.end()) return;
    folder = found->second.folder;
    store = StoreOfFolder(folder);
    const auto kind = folders_.find(folder);
    inbox = kind != folders_.end() && kind->second.kind == FolderKind::Inbox;
  }
  const EntryId entry = MakeEntryId(EntryKind::Message, message);
  const EntryId parent = MakeEntryId(EntryKind::Folder, folder);
  std::vector<Event> events{{fnevObjectCreated, entry, parent, {}, {}, {}}};
  // Both events travel in one batch, so a sink subscribed to both gets them in a single OnNotify
  // call.
  if (inbox) events.push_back({fnevNewMail, entry, parent, {}, {}, {}});
  Notify(store, std::move(events));
}

bool Backend::ChangeMessage(std::int64_t message, std::span<const PropValue> values) {
  std::int64_t store = 0;
  std::vector<PropTag> tags;
  {
    std::lock_guard guard(mutex_);
    const auto found = messages_.find(message);
    if (found == messages_.end()) return false;
    // Edits a copy, so the record in memory stays as it was if writing it fails.
    MessageRecord changed = found->second;
    for (const PropValue& value : values) {
      SetProp(changed.props, value);
      // Lists each tag passed in, even when its value did not change.
      tags.push_back(value.tag);
    }
    PersistMessage(message, changed);
    found->second = std::move(changed);
    store = StoreOfFolder(found->second.folder);
  }
  Notify(store, {{fnevObjectModified, MakeEntryId(EntryKind::Message, message), {}, {}, {}, std::move(tags)}});
  return true;
}

// A move gives the message a new id, even within the same folder, so entry ids made earlier no
// longer find it. The event carries the old and new ids of message and folder, and goes to
// subscribers of the destination's store.
std::optional<std::int64_t> Backend::MoveMessage(std::int64_t message, std::int64_t folder) {
  std::int64_t store = 0;
  std::int64_t oldFolder = 0;
  std::int64_t id = 0;
  {
    std::lock_guard guard(mutex_);
    const auto found = messages_.find(message);
    // Both ends are checked before anything changes, so an unknown folder leaves the message where
    // it was.
    if (found == messages_.end() || !folders_.count(folder)) return std::nullopt;
    MessageRecord record = std::move(found->second);
    messages_.erase(found);
    EraseMessage(message);
    oldFolder = record.folder;
    record.folder = folder;
    id = nextId_++;
    PersistMessage(id, record);
    messages_[id] = std::move(record);
    store = StoreOfFolder(folder);
  }
  Notify(store, {{fnevObjectMoved,
                  MakeEntryId(EntryKind::Message, id),
                  MakeEntryId(EntryKind::Folder, folder),
                  MakeEntryId(EntryKind::Message, message),
                  MakeEntryId(EntryKind::Folder, oldFolder),
                  {}}});
  return id;
}

bool Backend::RemoveMessage(std::int64_t message) {
  std::int64_t store = 0;
  std::int64_t folder = 0;
  {
    std::lock_guard guard(mutex_);
    const auto found = messages_.find(message);
    if (found == messages_.end()) return false;
    // The event needs the folder and store, which can no longer be looked up once the record is
    // erased.
    folder = found->second.folder;
    store = StoreOfFolder(folder);
    EraseMessage(message);
    messages_.erase(found);
  }
  Notify(store, {{fnevObjectDeleted,
                  MakeEntryId(EntryKind::Message, message),
                  MakeEntryId(EntryKind::Folder, folder),
                  {},
                  {},
                  {}}});
  return true;
}

// The mask holds the event bits wanted, and the number returned is what Unadvise takes. The
// subscription shares ownership of the sink. The store is not checked; an unknown one simply
// matches no events.
std::uint32_t Backend::Advise(std::int64_t store, std::uint32_t mask, std::shared_ptr<IAdviseSink> sink) {
  std::lock_guard guard(mutex_);
  const std::uint32_t connection = nextConnection_++;
  subscriptions_[connection] = {store, mask, std::move(sink)};
  return connection;
}

// Returns false for a number not in use. Notify works on copies, so a delivery already under way
// can still reach the sink after this returns.
bool Backend::Unadvise(std::uint32_t connection) {
  std::lock_guard guard(mutex_);
  return subscriptions_.erase(connection) != 0;
}

// Copies the matching subscriptions under the lock and delivers after releasing it, so a sink may
// call back into this object and stays alive until delivery ends.
void Backend::Notify(std::int64_t store, std::vector<Event> events) {
  std::vector<Subscription> sinks;
  {
    std::lock_guard guard(mutex_);
    for (const auto& [connection, subscription] : subscriptions_) {
      if (subscription.store == store) sinks.push_back(subscription);
    }
  }
  if (sinks.empty()) return;
  const auto deliver = [&] {
    for (const Subscription& subscription : sinks) {
      std::vector<Notification> notifications;
      for (const Event& event : events) {
        if (!(subscription.mask & event.type)) continue;
        notifications.push_back({event.type, event.id, event.parent, event.oldId, event.oldParent, event.tags});
      }
      // A sink whose mask matches none of the events is not called at all.
      if (!notifications.empty()) subscription.sink->OnNotify(notifications);
    }
  };
  if (State().Lock().test().notifyOnOwnThread) {
    // Joined at once, so the caller waits in both modes, and the references captured by the lambda
    // stay valid while the thread runs.
    std::thread(deliver).join();
  } else {
    deliver();
  }
}

}  // namespace mapi::detail
