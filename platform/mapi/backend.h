// The messaging store's data behind the production face: stores, folders
// and messages in memory, kept in step with one SQLite file of the device
// root, and the sinks that advised on each store.
//
// Every change is written to the file at once (values bound) and then
// notified outside the lock. The test part (failure plan, records, the
// notification thread mode) lives in the stand-in state of state.h.
// Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/mapi/mapi.h"

namespace sqlite {
class Connection;
}

namespace mapi::detail {

enum class FolderKind : std::int64_t { Inbox = 0, SentItems = 1, Drafts = 2, DeletedItems = 3 };
enum class EntryKind : std::uint8_t { Store = 'S', Folder = 'F', Message = 'M' };

EntryId MakeEntryId(EntryKind kind, std::int64_t id);
// The object id of an entry id of `kind`, or nothing.
std::optional<std::int64_t> ParseEntryId(std::span<const std::uint8_t> id, EntryKind kind);

struct StoreRecord {
  std::u16string name;
  std::optional<std::u16string> transport{};  // the transport provider's name, when the store has one
  std::int64_t folders[4] = {};               // by FolderKind
};
struct FolderRecord {
  std::int64_t store = 0;
  FolderKind kind = FolderKind::Inbox;
};
struct MessageRecord {
  std::int64_t folder = 0;
  std::vector<PropValue> props;  // by tag
  std::vector<Row> recipients;
};

class Backend {
 public:
  // The data of the current device root, opened (and created) on first use.
  // Throws std::runtime_error when the file cannot be opened.
  static std::shared_ptr<Backend> ForCurrentRoot();
  static void Forget();

  explicit Backend(const std::filesystem::path& file);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::vector<std::pair<std::int64_t, StoreRecord>> Stores() const;
  std::optional<StoreRecord> FindStore(std::int64_t store) const;
  std::optional<FolderRecord> FindFolder(std::int64_t folder) const;
  std::optional<MessageRecord> FindMessage(std::int64_t message) const;
  std::vector<std::pair<std::int64_t, MessageRecord>> MessagesIn(std::int64_t folder) const;

  std::int64_t AddStore(std::u16string name);
  void RemoveStore(std::int64_t store);
  void SetStoreTransport(std::int64_t store, std::u16string transport);
  // Stores a new message in the folder and notifies Created (and NewMail in an inbox).
  std::int64_t AddMessage(std::int64_t folder, MessageRecord record);
  // Merges the values; notifies Modified. False when there is no such message.
  bool ChangeMessage(std::int64_t message, std::span<const PropValue> values);
  // The message under a new id in `folder`; notifies Moved. Nothing when missing.
  std::optional<std::int64_t> MoveMessage(std::int64_t message, std::int64_t folder);
  bool RemoveMessage(std::int64_t message);
  // Notifies Created (and NewMail in an inbox) for a stored message.
  void NotifyCreated(std::int64_t message);

  std::uint32_t Advise(std::int64_t store, std::uint32_t mask, std::shared_ptr<IAdviseSink> sink);
  bool Unadvise(std::uint32_t connection);

 private:
  struct Subscription {
    std::int64_t store;
    std::uint32_t mask;
    std::shared_ptr<IAdviseSink> sink;
  };
  struct Event {
    std::uint32_t type;
    EntryId id, parent, oldId, oldParent;
    std::vector<PropTag> tags;
  };

  void Load();
  void PersistMessage(std::int64_t id, const MessageRecord& record);
  void EraseMessage(std::int64_t id);
  std::int64_t StoreOfFolder(std::int64_t folder) const;
  void Notify(std::int64_t store, std::vector<Event> events);

  mutable std::mutex mutex_;
  std::unique_ptr<sqlite::Connection> connection_;
  std::map<std::int64_t, StoreRecord> stores_;
  std::map<std::int64_t, FolderRecord> folders_;
  std::map<std::int64_t, MessageRecord> messages_;
  std::int64_t nextId_ = 1;
  std::map<std::uint32_t, Subscription> subscriptions_;
  std::uint32_t nextConnection_ = 1;
};

// Sets `value` for its tag in props kept sorted by tag.
void SetProp(std::vector<PropValue>& props, PropValue value);
const PropValue* FindProp(const std::vector<PropValue>& props, PropTag tag);

}  // namespace mapi::detail
