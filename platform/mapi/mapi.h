// The platform messaging store: sessions, message stores, folders, messages
// with tagged properties, recipient tables, body streams, contents tables
// read in batches, and store notifications.
//
// Rules:
// - Initialize and Uninitialize are counted; Logon needs a count above 0.
//   Every object (session, store, folder, message, table) holds the store
//   data it needs by shared ownership, so it stays usable after the last
//   Uninitialize for as long as someone holds it.
// - Entry ids are opaque bytes. A message's entry id changes when it moves.
// - Properties are read by tag; a tag the object lacks comes back with the
//   error type (PT_ERROR) and MAPI_E_NOT_FOUND in `number`.
// - Notifications go to the sinks that advised on a store, after the change
//   and outside every lock, on the changing thread (or, when the test face
//   asks, on a thread of their own). The ids and tags a Notification shows
//   are valid only during OnNotify: a sink copies what it keeps.
// - The data lives in one SQLite file of the device root ("\messaging.db"),
//   with every value bound. Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes/hresult.h"

namespace mapi {

using wintypes::HRESULT;
using PropTag = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;
using EntryId = Bytes;

// Property types (the low 16 bits of a tag).
inline constexpr std::uint16_t PT_LONG = 0x0003;
inline constexpr std::uint16_t PT_ERROR = 0x000A;
inline constexpr std::uint16_t PT_STRING8 = 0x001E;
inline constexpr std::uint16_t PT_UNICODE = 0x001F;
inline constexpr std::uint16_t PT_SYSTIME = 0x0040;
inline constexpr std::uint16_t PT_BINARY = 0x0102;

constexpr std::uint16_t PropType(PropTag tag) { return static_cast<std::uint16_t>(tag & 0xFFFF); }
constexpr PropTag ChangeType(PropTag tag, std::uint16_t type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr PropTag PR_ENTRYID = 0x0FFF0102;
inline constexpr PropTag PR_DISPLAY_NAME_W = 0x3001001F;
inline constexpr PropTag PR_SENDER_NAME_W = 0x0C1A001F;
inline constexpr PropTag PR_SENDER_EMAIL_ADDRESS_W = 0x0C1F001F;
inline constexpr PropTag PR_SUBJECT_W = 0x0037001F;
inline constexpr PropTag PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr PropTag PR_CONTENT_LENGTH = 0x00090003;
inline constexpr PropTag PR_MESSAGE_CLASS_W = 0x001A001F;
inline constexpr PropTag PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr PropTag PR_MSG_STATUS = 0x0E170003;
inline constexpr PropTag PR_CE_MIME_TEXT = 0x81030102;
inline constexpr PropTag PR_BODY_A = 0x1000001E;
inline constexpr PropTag PR_BODY_HTML_A = 0x1013001E;
inline constexpr PropTag PR_IPM_SENTMAIL_ENTRYID = 0x35E40102;
inline constexpr PropTag PR_CE_IPM_DRAFTS_ENTRYID = 0x81040102;
inline constexpr PropTag PR_CONTENT_UNREAD = 0x36030003;
inline constexpr PropTag PR_RECIPIENT_TYPE = 0x0C150003;
inline constexpr PropTag PR_ADDRTYPE_W = 0x3002001F;
inline constexpr PropTag PR_EMAIL_ADDRESS_W = 0x3003001F;
inline constexpr PropTag PR_CE_TRANSPORT_PROVIDER_W = 0x8117001F;

inline constexpr std::uint32_t MAPI_TO = 1;
inline constexpr std::uint32_t MSGFLAG_READ = 0x01;
inline constexpr std::uint32_t MSGFLAG_UNSENT = 0x08;

inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = static_cast<HRESULT>(0x80040605);
inline constexpr HRESULT MAPI_E_NO_RECIPIENTS = static_cast<HRESULT>(0x80040607);
inline constexpr HRESULT MAPI_E_CALL_FAILED = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = static_cast<HRESULT>(0x00040680);

// One tagged value. `number` holds PT_LONG values and PT_ERROR codes,
// `time` PT_SYSTIME (FILETIME ticks), `text` PT_UNICODE, `bytes` PT_BINARY
// and PT_STRING8.
struct PropValue {
  PropTag tag = 0;
  std::uint32_t number = 0;
  std::uint64_t time = 0;
  std::u16string text;
  Bytes bytes;

  static PropValue Long(PropTag tag, std::uint32_t value) {
    PropValue prop;
    prop.tag = tag;
    prop.number = value;
    return prop;
  }
  static PropValue Time(PropTag tag, std::uint64_t ticks) {
    PropValue prop;
    prop.tag = tag;
    prop.time = ticks;
    return prop;
  }
  static PropValue Text(PropTag tag, std::u16string value) {
    PropValue prop;
    prop.tag = tag;
    prop.text = std::move(value);
    return prop;
  }
  static PropValue Binary(PropTag tag, Bytes value) {
    PropValue prop;
    prop.tag = tag;
    prop.bytes = std::move(value);
    return prop;
  }
  static PropValue Error(PropTag tag, HRESULT error) {
    return Long(ChangeType(tag, PT_ERROR), static_cast<std::uint32_t>(error));
  }
  bool IsError() const { return PropType(tag) == PT_ERROR; }
};

using Row = std::vector<PropValue>;

// Notification types and the mask of a store's Advise.
inline constexpr std::uint32_t fnevNewMail = 0x02;
inline constexpr std::uint32_t fnevObjectCreated = 0x04;
inline constexpr std::uint32_t fnevObjectDeleted = 0x08;
inline constexpr std::uint32_t fnevObjectModified = 0x10;
inline constexpr std::uint32_t fnevObjectMoved = 0x20;
inline constexpr std::uint32_t fnevObjectCopied = 0x40;

struct Notification {
  std::uint32_t eventType = 0;
  std::span<const std::uint8_t> entryId;
  std::span<const std::uint8_t> parentId;
  std::span<const std::uint8_t> oldId;
  std::span<const std::uint8_t> oldParentId;
  std::span<const PropTag> changedTags;
};

class IAdviseSink {
 public:
  virtual ~IAdviseSink() = default;
  virtual void OnNotify(std::span<const Notification> notifications) = 0;
};

namespace detail {
class Backend;
}

// Rows of a store table, a folder's contents or a message's recipients: a
// snapshot taken when the table is made.
class Table {
 public:
  // `contents`: a folder's contents, whose QueryRows batches the test face records.
  explicit Table(std::vector<Row> rows, bool contents = false) : rows_(std::move(rows)), recordBatches_(contents) {}
  // The columns QueryRows gives, in this order.
  HRESULT SetColumns(std::vector<PropTag> columns);
  // Orders every row by one column (stable; tag 0 keeps the order) and goes back to the first row.
  HRESULT SortTable(PropTag column, bool descending);
  // The rows not yet read.
  HRESULT GetRowCount(std::uint32_t& count);
  // Up to `count` rows from the current one; an empty set at the end.
  HRESULT QueryRows(std::uint32_t count, std::vector<Row>& rows);

 private:
  std::vector<Row> rows_;
  std::vector<PropTag> columns_;
  std::size_t next_ = 0;
  bool recordBatches_;
};

// A readable body property: Stat, then Read.
class Stream {
 public:
  explicit Stream(Bytes bytes) : bytes_(std::move(bytes)) {}
  HRESULT Stat(std::uint64_t& size);
  HRESULT Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& read);

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

class Message {
 public:
  Message(std::shared_ptr<detail::Backend> backend, std::int64_t store, std::int64_t folder, std::int64_t id)
      : backend_(std::move(backend)), store_(store), folder_(folder), id_(id) {}
  HRESULT GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values);
  // Writes the values (a stored message notifies Modified).
  HRESULT SetProps(std::span<const PropValue> values);
  // MAPI_E_NO_RECIPIENTS when the message has none.
  HRESULT GetRecipientTable(std::shared_ptr<Table>& table);
  HRESULT ModifyRecipients(std::vector<Row> recipients);
  HRESULT OpenProperty(PropTag tag, std::shared_ptr<Stream>& stream);
  // Sends a new message: it is stored in the Sent Items folder and recorded.
  HRESULT SubmitMessage();

 private:
  std::shared_ptr<detail::Backend> backend_;
  std::int64_t store_;
  std::int64_t folder_;
  std::int64_t id_;  // 0 for a message not yet submitted
  std::vector<PropValue> pending_;
  std::vector<Row> pendingRecipients_;
};

class Folder {
 public:
  Folder(std::shared_ptr<detail::Backend> backend, std::int64_t store, std::int64_t id)
      : backend_(std::move(backend)), store_(store), id_(id) {}
  HRESULT GetContentsTable(std::shared_ptr<Table>& table);
  // PR_ENTRYID, PR_DISPLAY_NAME_W and PR_CONTENT_UNREAD.
  HRESULT GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values);
  HRESULT CreateMessage(std::shared_ptr<Message>& message);
  // MAPI_W_PARTIAL_COMPLETION when one of them is not in this folder.
  HRESULT DeleteMessages(std::span<const EntryId> ids);

 private:
  std::shared_ptr<detail::Backend> backend_;
  std::int64_t store_;
  std::int64_t id_;
};

class MsgStore {
 public:
  MsgStore(std::shared_ptr<detail::Backend> backend, std::int64_t id) : backend_(std::move(backend)), id_(id) {}
  HRESULT GetReceiveFolder(EntryId& folder);
  // PR_ENTRYID, PR_DISPLAY_NAME_W, PR_IPM_SENTMAIL_ENTRYID, PR_CE_IPM_DRAFTS_ENTRYID.
  HRESULT GetProps(std::span<const PropTag> tags, std::vector<PropValue>& values);
  HRESULT OpenEntry(std::span<const std::uint8_t> id, std::shared_ptr<Folder>& folder);
  HRESULT OpenEntry(std::span<const std::uint8_t> id, std::shared_ptr<Message>& message);
  HRESULT Advise(std::uint32_t eventMask, std::shared_ptr<IAdviseSink> sink, std::uint32_t& connection);
  HRESULT Unadvise(std::uint32_t connection);

 private:
  std::shared_ptr<detail::Backend> backend_;
  std::int64_t id_;
};

class Session {
 public:
  explicit Session(std::shared_ptr<detail::Backend> backend) : backend_(std::move(backend)) {}
  // Rows of PR_DISPLAY_NAME_W, PR_ENTRYID and (when the store has a
  // transport) PR_CE_TRANSPORT_PROVIDER_W, one per store.
  HRESULT GetMsgStoresTable(std::shared_ptr<Table>& table);
  HRESULT OpenMsgStore(std::span<const std::uint8_t> id, std::shared_ptr<MsgStore>& store);
  // `same` is whether both ids name one object.
  HRESULT CompareEntryIDs(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second, bool& same);
  // Removes the store with its folders and messages.
  HRESULT DeleteMsgStore(std::span<const std::uint8_t> id);
  HRESULT Logoff();

 private:
  std::shared_ptr<detail::Backend> backend_;
};

HRESULT Initialize();
void Uninitialize();
HRESULT Logon(std::shared_ptr<Session>& session);

// The messaging program's requests, recorded by the test face.
HRESULT MailSyncMessages(std::u16string_view account, std::uint32_t flags);
HRESULT MailComposeMessage(std::u16string_view account, std::u16string_view to, std::u16string_view body);

inline constexpr std::uint32_t kComposeRecordSize = 44;
// The account names a transport ("SMS") rather than an e-mail account.
inline constexpr std::uint32_t MCF_ACCOUNT_IS_TRANSPORT = 0x2;
// The compose request (32-bit layout: size, flags, nine pointers); null
// texts are left empty.
struct MAILCOMPOSEFIELDS {
  std::uint32_t cbSize = 0;
  std::uint32_t dwFlags = 0;
  const char16_t* pszAccount = nullptr;
  const char16_t* pszTo = nullptr;
  const char16_t* pszCc = nullptr;
  const char16_t* pszBcc = nullptr;
  const char16_t* pszSubject = nullptr;
  const char16_t* pszBody = nullptr;
  const char16_t* pszAttachments = nullptr;
  const char16_t* pszMsgClass = nullptr;
  const void* reserved = nullptr;
};
HRESULT MailComposeMessage(const MAILCOMPOSEFIELDS* fields);
HRESULT MailDisplayMessage(std::span<const std::uint8_t> id);

}  // namespace mapi
