// The contacts store behind the production face: every item's values in
// memory, kept in step with one SQLite file under the device root, the
// named properties, the notification sinks and the folder setting.
//
// Every change is written to the file at once (values always bound) and
// raises the generation, which live collections compare to know when to
// read again. Changes another connection commits to the file (another
// process) are taken in by TakeOutsideChanges. Sinks are called after the change, outside the lock, on the
// changing thread. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/pim/pim.h"
#include "platform/pim/restriction.h"

namespace sqlite {
class Connection;
}

namespace pim::detail {

enum class ChangeKind { Device, Sync };

struct SortOrder {
  PropId field = 0;
  bool descending = false;
};

class Store {
 public:
  // The store of the current device root, opened (and created) on first use.
  // Throws std::runtime_error when the file cannot be opened.
  static std::shared_ptr<Store> ForCurrentRoot();
  // Forgets the open store, so that the next use opens the current root afresh.
  static void Forget();

  explicit Store(const std::filesystem::path& file);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::uint64_t Generation() const;
  bool Exists(Oid oid) const;
  // The value of `id`, or nothing; false when the item does not exist.
  bool ReadValue(Oid oid, PropId id, std::optional<Value>& value) const;
  // The items that match every restriction, in the sort order (items
  // without the sort field first, then by oid), and the generation they reflect.
  std::vector<Oid> Select(std::span<const std::shared_ptr<const Restriction>> restrictions,
                          const std::optional<SortOrder>& sort, std::uint64_t& generation) const;
  // The first item (by oid) with a telephone number of the same digits, and that property.
  std::optional<std::pair<Oid, PropId>> FindByNumber(std::u16string_view number) const;

  // Creates an item with `values` (sorted by id); throws on a write failure.
  Oid Create(const StoredProps& values, ChangeKind kind);
  // Merges `values` into the item (a monostate value removes it); false when it does not exist.
  bool Write(Oid oid, const StoredProps& values, ChangeKind kind);
  bool Remove(Oid oid, ChangeKind kind);

  // A field of the store's restriction and sort vocabulary (named properties
  // included), or 0.
  PropId FieldId(std::u16string_view name) const;
  // The id of a named property, created with `type` when asked; 0 when missing.
  PropId NamedId(std::u16string_view name, std::uint16_t type, bool create);

  std::uint32_t NotifyMask() const;
  void SetNotifyMask(std::uint32_t mask);
  int Subscribe(NotifySink sink);
  void Unsubscribe(int subscription);
  // Calls every sink with (message, oid, folder) when the folder setting allows it.
  void Notify(std::uint32_t message, Oid oid, std::uint32_t folder);

  // When another connection has committed to the file since the last look,
  // reads it again and notifies each item created, changed or removed there
  // as a change of this device. False when nothing was committed meanwhile.
  bool TakeOutsideChanges();

 private:
  void Load();
  std::int64_t DataVersion() const;
  void Persist(Oid oid, const StoredProps& values, bool created);
  void NotifyChange(std::uint32_t deviceMessage, std::uint32_t syncMessage, Oid oid, ChangeKind kind);

  mutable std::mutex mutex_;
  std::unique_ptr<sqlite::Connection> connection_;
  std::map<Oid, StoredProps> items_;
  std::map<std::u16string, PropId> names_;  // lower-case name -> id
  std::uint64_t generation_ = 1;
  std::int64_t dataVersion_ = 0;  // of the file when last read
  std::uint32_t notifyMask_ = 0;
  std::map<int, std::shared_ptr<const NotifySink>> sinks_;
  int nextSubscription_ = 1;
};

// The id of a standard field name (without regard to case), or 0.
PropId StandardField(std::u16string_view name);
bool IsTelephoneNumber(PropId id);

}  // namespace pim::detail
