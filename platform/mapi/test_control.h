// Test face of the messaging store: stores and folders made for a test,
// messages delivered, changed, moved and deleted behind the services' back
// (each notified as the platform would), calls planned to fail, the
// notification thread, and the recorded requests (sync, compose, display,
// submitted messages, the batches contents tables were read in).
//
// The store data belongs to the device root: a test points the root at a
// fresh folder first. Making and ending a Control forgets the open data, so
// the next use opens the current root's. Only one Control at a time; the
// recorded requests and plans are reset when it goes. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/mapi/mapi.h"

namespace mapi::testing {

enum class FolderKind { Inbox, SentItems, Drafts, DeletedItems };

// A compose request made with MAILCOMPOSEFIELDS; nullopt: no text was given.
struct ComposeRecord {
  std::uint32_t recordSize;
  std::uint32_t flags;
  std::optional<std::u16string> account;
  std::optional<std::u16string> to;
};

struct Recipient {
  std::u16string name;
  std::u16string address;
  std::uint32_t type = MAPI_TO;
};

// A message as the test writes it; empty or zero fields are left out of the
// stored properties, except the class, the flags and the status.
struct MessageData {
  std::u16string messageClass = u"IPM.Note";
  std::u16string sender;
  std::u16string senderAddress;
  std::u16string subject;
  std::uint64_t deliveryTime = 0;  // FILETIME ticks
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
  std::uint32_t status = 0;
  std::vector<Recipient> recipients;
  std::string mimeText;          // PR_CE_MIME_TEXT (sets status bit 27 when given)
  std::string plainBody;         // 8-bit body (bit 28)
  std::string htmlBody;          // 8-bit HTML body (bit 31)
  std::vector<PropValue> extra;  // stored as given, after the fields above
};

struct SubmittedMessage {
  std::u16string addressType;
  std::u16string address;
  std::u16string subject;
  std::uint32_t flags = 0;
  std::uint32_t status = 0;
};

class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Forgets the open data: the next use reads the current root's file afresh.
  static void Reopen();

  // Replaces every store with stores of these names.
  void SetStoreNames(std::vector<std::u16string> names);
  // While set, every Logon fails.
  void FailLogon(bool fail);
  // A new store with an inbox, Sent Items, Drafts and Deleted Items; its entry id.
  EntryId AddStore(std::u16string name);
  EntryId Folder(const EntryId& store, FolderKind kind) const;
  // Names the store's transport provider (a store without one lists it as an error column).
  void SetStoreTransport(const EntryId& store, std::u16string transport);

  // Stores a message in the folder (notifying Created); its entry id.
  EntryId AddMessage(const EntryId& folder, const MessageData& message);
  // An SMS from `sender` with `text` in the inbox of the store.
  EntryId DeliverSms(const EntryId& store, std::u16string sender, std::u16string text, std::uint64_t deliveryTime);
  bool ChangeMessage(const EntryId& message, std::vector<PropValue> values);
  // The message's new entry id.
  std::optional<EntryId> MoveMessage(const EntryId& message, const EntryId& folder);
  bool DeleteMessage(const EntryId& message);
  // Notifies Created for a stored message once more, as the platform may.
  void RepeatCreated(const EntryId& message);
  std::optional<PropValue> ReadProp(const EntryId& message, PropTag tag) const;

  // The next `count` calls of the production face fail with MAPI_E_CALL_FAILED.
  void FailNextCalls(int count);
  // Notifications are delivered on a thread of their own (the change waits for them).
  void NotifyOnOwnThread(bool ownThread);

  std::vector<std::pair<std::u16string, std::uint32_t>> Syncs() const;
  std::vector<std::u16string> Composes() const;
  std::vector<ComposeRecord> ComposeRecords() const;
  std::vector<EntryId> Displays() const;
  std::vector<SubmittedMessage> Submissions() const;
  std::vector<std::uint32_t> RowBatches() const;
};

}  // namespace mapi::testing
