/*
 * Answers reads from a map of items in memory and sends every change to the file first.
 * ForCurrentRoot keeps one shared store for the current device root; its constructor creates the
 * tables and fills the maps with Load. Create, Write and Remove share one path: under mutex_ they
 * commit to SQLite, then change items_ and raise generation_, and after unlocking they call
 * NotifyChange. TakeOutsideChanges rereads the file when its data version has moved and reports
 * the differences the same way. mutex_ is not recursive, so a method that locks it must not be
 * called while it is held.
 */
#include "platform/pim/store.h"

#include <algorithm>
#include <stdexcept>

#include "platform/device/device_path.h"
#include "platform/pim/state.h"
#include "platform/sqlite/sqlite.h"
#include "platform/text/case.h"

namespace pim::detail {

namespace {

using sqlite::Statement;
using sqlite::WriteTransaction;

constexpr char16_t kStoreFile[] = u"\\contacts.db";
constexpr PropId kFirstNamedIndex = 0x8000;
constexpr std::size_t kSignificantDigits = 8;

// Stores a value in the form ReadColumn turns back: numbers, flags, record ids and times all go in
// as 64-bit integers. A tick count above the signed range is stored as a negative number and comes
// back unchanged through the cast to unsigned.
void BindValue(Statement& statement, int index, const Value& value) {
  if (const auto* text = std::get_if<std::u16string>(&value)) {
    statement.Bind(index, std::u16string_view(*text));
  } else if (const auto* time = std::get_if<FileTime>(&value)) {
    statement.Bind(index, static_cast<std::int64_t>(time->ticks));
  } else if (const auto* number = std::get_if<std::uint32_t>(&value)) {
    statement.Bind(index, static_cast<std::int64_t>(*number));
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    statement.Bind(index, static_cast<std::int64_t>(*flag));
  } else if (const auto* id = std::get_if<std::int32_t>(&value)) {
    statement.Bind(index, static_cast<std::int64_t>(*id));
  } else if (const auto* bytes = std::get_if<Bytes>(&value)) {
    statement.BindBlob(index, *bytes);
  } else {
    statement.BindNull(index);
  }
}

// The column carries no type of its own, so the type held in the property id decides how it is
// read. NULL and unknown types give a monostate, which Load skips.
Value ReadColumn(const Statement& statement, int column, PropId id) {
  if (statement.IsNull(column)) return {};
  switch (TypeOf(id)) {
    case kText: return std::u16string(statement.Text(column));
    case kFileTime: return FileTime{static_cast<std::uint64_t>(statement.Integer(column))};
    case kUInt32: return static_cast<std::uint32_t>(statement.Integer(column));
    case kBool: return statement.Integer(column) != 0;
    case kRecordId: return static_cast<std::int32_t>(statement.Integer(column));
    case kStream: {
      const auto blob = statement.Blob(column);
      return Bytes(blob.begin(), blob.end());
    }
    default: return {};
  }
}

void Merge(StoredProps& props, const StoredProps& changes) {
  for (const StoredProp& change : changes) SetValue(props, change.id, change.value);
}

std::u16string Digits(std::u16string_view number) {
  std::u16string digits;
  for (char16_t c : number) {
    if (c >= u'0' && c <= u'9') digits.push_back(c);
  }
  return digits;
}

// The same number: the same digits, or the same last eight digits when both
// have at least eight (a country code or trunk prefix may differ).
bool SameNumber(std::u16string_view digits, std::u16string_view other) {
  if (digits == other) return true;
  if (digits.size() < kSignificantDigits || other.size() < kSignificantDigits) return false;
  // "+44 1234 567890" and "01234 567890" reduce to 441234567890 and 01234567890; both end in
  // 34567890, so they count as the same number.
  return digits.substr(digits.size() - kSignificantDigits) == other.substr(other.size() - kSignificantDigits);
}

// <0, 0, >0 for two values of one field; an absent value sorts first.
int CompareValues(const Value* a, const Value* b) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  if (a->index() != b->index()) return a->index() < b->index() ? -1 : 1;
  if (const auto* text = std::get_if<std::u16string>(a)) {
    return CompareTextIgnoringCase(*text, std::get<std::u16string>(*b));
  }
  return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

// Compares position by position, so both lists must be in the same order; Load's ORDER BY gives
// that order to items read from the file.
bool SameValues(const StoredProps& a, const StoredProps& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const StoredProp& x, const StoredProp& y) { return x.id == y.id && x.value == y.value; });
}

}  // namespace

std::shared_ptr<Store> Store::ForCurrentRoot() {
  const auto file = device::MapPath(kStoreFile);
  if (!file) throw std::runtime_error("no contacts store file");
  auto access = GetState().Lock();
  Kept& kept = access.kept();
  if (!kept.store || kept.file != *file) {
    // Assigned before the file name, so a constructor that throws leaves the kept pair as it was.
    // Callers still holding the previous store keep it alive through their own pointers.
    kept.store = std::make_shared<Store>(*file);
    kept.file = *file;
  }
  return kept.store;
}

void Store::Forget() {
  // Declared before the lock, so it is destroyed after it: if this was the last pointer, the store
  // goes away with the state lock already released.
  std::shared_ptr<Store> dropped;
  auto access = GetState().Lock();
  dropped = std::move(access.kept().store);
  access.kept().file.clear();
}

Store::Store(const std::filesystem::path& file)
    : connection_(std::make_unique<sqlite::Connection>(sqlite::OpenShared(file, "contacts store"))) {
  // The key (oid, prop) allows one row per property of an item, which INSERT OR REPLACE in Persist
  // relies on. The value column has no declared type, so SQLite keeps text, integers and blobs as
  // they were bound.
  connection_->Execute(
      "CREATE TABLE IF NOT EXISTS items(oid INTEGER PRIMARY KEY);"
      "CREATE TABLE IF NOT EXISTS props(oid INTEGER NOT NULL, prop INTEGER NOT NULL, value,"
      " PRIMARY KEY(oid, prop)) WITHOUT ROWID;"
      "CREATE TABLE IF NOT EXISTS names(name TEXT PRIMARY KEY, prop INTEGER NOT NULL);");
  Load();
  dataVersion_ = DataVersion();
}

Store::~Store() = default;

// Adds to the maps without clearing them, so the caller must start with both empty. Items are read
// first because a property row is kept only if its item exists; an item without properties still
// gets an empty entry.
void Store::Load() {
  Statement items(*connection_, "SELECT oid FROM items");
  while (items.Step()) items_[static_cast<Oid>(items.Integer(0))];
  Statement props(*connection_, "SELECT oid, prop, value FROM props ORDER BY oid, prop");
  while (props.Step()) {
    const auto oid = static_cast<Oid>(props.Integer(0));
    const auto id = static_cast<PropId>(props.Integer(1));
    auto item = items_.find(oid);
    Value value = ReadColumn(props, 2, id);
    if (item == items_.end() || std::holds_alternative<std::monostate>(value)) continue;
    item->second.push_back({id, std::move(value)});
  }
  Statement names(*connection_, "SELECT name, prop FROM names");
  while (names.Step()) names_[std::u16string(names.Text(0))] = static_cast<PropId>(names.Integer(1));
}

// Moves only when another connection commits to the file.
std::int64_t Store::DataVersion() const {
  Statement version(*connection_, "PRAGMA data_version");
  version.Step();
  return version.Integer(0);
}

bool Store::TakeOutsideChanges() {
  std::vector<std::pair<std::uint32_t, Oid>> changes;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t version = DataVersion();
    if (version == dataVersion_) return false;
    // Recorded before the read, so a commit that lands between the two moves the version again and
    // is picked up by the next call.
    dataVersion_ = version;
    // The former contents stay aside for comparison. With items 1, 2 and 3 before and 1, 2 and 4
    // after, 4 is reported as created, 3 as deleted, and 1 or 2 only if their values differ.
    std::map<Oid, StoredProps> before = std::move(items_);
    items_.clear();
    names_.clear();
    Load();
    ++generation_;
    for (const auto& [oid, props] : items_) {
      const auto old = before.find(oid);
      if (old == before.end()) {
        changes.emplace_back(kCreated, oid);
      } else if (!SameValues(old->second, props)) {
        changes.emplace_back(kChanged, oid);
      }
    }
    for (const auto& [oid, props] : before) {
      if (!items_.contains(oid)) changes.emplace_back(kDeleted, oid);
    }
  }
  // Sent after unlocking, as NotifyChange takes mutex_ itself. The message fills both parameters,
  // but a Device change uses only the first.
  for (const auto& [message, oid] : changes) NotifyChange(message, message, oid, ChangeKind::Device);
  return true;
}

std::uint64_t Store::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool Store::Exists(Oid oid) const {
  std::lock_guard lock(mutex_);
  return items_.contains(oid);
}

// False leaves `value` untouched; true with an empty `value` means that the item exists but lacks
// the property.
bool Store::ReadValue(Oid oid, PropId id, std::optional<Value>& value) const {
  std::lock_guard lock(mutex_);
  const auto item = items_.find(oid);
  if (item == items_.end()) return false;
  const Value* found = FindValue(item->second, id);
  value = found ? std::optional<Value>(*found) : std::nullopt;
  return true;
}

std::vector<Oid> Store::Select(std::span<const std::shared_ptr<const Restriction>> restrictions,
                               const std::optional<SortOrder>& sort, std::uint64_t& generation) const {
  std::lock_guard lock(mutex_);
  generation = generation_;
  std::vector<const std::pair<const Oid, StoredProps>*> chosen;
  chosen.reserve(items_.size());
  for (const auto& item : items_) {
    const bool matches = std::all_of(restrictions.begin(), restrictions.end(),
                                     [&](const auto& restriction) { return restriction->Matches(item.second); });
    if (matches) chosen.push_back(&item);
  }
  if (sort) {
    // The map yields items by ascending oid and the sort is stable, so ties keep that order in
    // both directions. Descending turns the whole comparison round, which puts items without the
    // field last.
    std::stable_sort(chosen.begin(), chosen.end(), [&](const auto* a, const auto* b) {
      const int order = CompareValues(FindValue(a->second, sort->field), FindValue(b->second, sort->field));
      return sort->descending ? order > 0 : order < 0;
    });
  }
  std::vector<Oid> oids;
  oids.reserve(chosen.size());
  for (const auto* item : chosen) oids.push_back(item->first);
  return oids;
}

std::optional<std::pair<Oid, PropId>> Store::FindByNumber(std::u16string_view number) const {
  const std::u16string wanted = Digits(number);
  // An empty number would otherwise equal any telephone property that contains no digits.
  if (wanted.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const auto& [oid, props] : items_) {
    for (const StoredProp& prop : props) {
      const auto* text = std::get_if<std::u16string>(&prop.value);
      if (text && IsTelephoneNumber(prop.id) && SameNumber(wanted, Digits(*text))) {
        return std::make_pair(oid, prop.id);
      }
    }
  }
  return std::nullopt;
}

Oid Store::Create(const StoredProps& values, ChangeKind kind) {
  Oid oid = 0;
  {
    std::lock_guard lock(mutex_);
    // The map is ordered by oid, so its last key is the highest: with items 3 and 7 the new one
    // gets 8.
    oid = items_.empty() ? 1 : items_.rbegin()->first + 1;
    StoredProps props;
    Merge(props, values);
    // Written before items_ changes, so a throw here leaves the items in memory and the generation
    // as they were.
    Persist(oid, props, true);
    items_[oid] = std::move(props);
    ++generation_;
  }
  NotifyChange(kCreated, kSyncCreated, oid, kind);
  return oid;
}

bool Store::Write(Oid oid, const StoredProps& values, ChangeKind kind) {
  {
    std::lock_guard lock(mutex_);
    const auto item = items_.find(oid);
    if (item == items_.end()) return false;
    Persist(oid, values, false);
    Merge(item->second, values);
    ++generation_;
  }
  NotifyChange(kChanged, kSyncChanged, oid, kind);
  return true;
}

bool Store::Remove(Oid oid, ChangeKind kind) {
  {
    std::lock_guard lock(mutex_);
    if (!items_.contains(oid)) return false;
    WriteTransaction transaction(*connection_);
    Statement props(*connection_, "DELETE FROM props WHERE oid = ?");
    props.Bind(1, static_cast<std::int64_t>(oid)).Run();
    Statement item(*connection_, "DELETE FROM items WHERE oid = ?");
    item.Bind(1, static_cast<std::int64_t>(oid)).Run();
    transaction.Commit();
    items_.erase(oid);
    ++generation_;
  }
  NotifyChange(kDeleted, kSyncDeleted, oid, kind);
  return true;
}

void Store::Persist(Oid oid, const StoredProps& values, bool created) {
  WriteTransaction transaction(*connection_);
  if (created) Statement(*connection_, "INSERT INTO items(oid) VALUES(?)").Bind(1, oid).Run();
  Statement replace(*connection_, "INSERT OR REPLACE INTO props(oid, prop, value) VALUES(?, ?, ?)");
  Statement remove(*connection_, "DELETE FROM props WHERE oid = ? AND prop = ?");
  for (const StoredProp& prop : values) {
    // A monostate means removal, so its row is deleted rather than set to NULL. Both statements
    // take the oid and property as their first two parameters; only the insert has a third, hence
    // the check before BindValue.
    Statement& statement = std::holds_alternative<std::monostate>(prop.value) ? remove : replace;
    statement.Bind(1, static_cast<std::int64_t>(oid)).Bind(2, static_cast<std::int64_t>(prop.id));
    if (&statement == &replace) BindValue(statement, 3, prop.value);
    statement.Run();
  }
  transaction.Commit();
}

PropId Store::FieldId(std::u16string_view name) const {
  if (const PropId id = StandardField(name)) return id;
  std::lock_guard lock(mutex_);
  const auto named = names_.find(text::ToLower(name));
  return named == names_.end() ? 0 : named->second;
}

PropId Store::NamedId(std::u16string_view name, std::uint16_t type, bool create) {
  std::lock_guard lock(mutex_);
  std::u16string key = text::ToLower(name);
  const auto named = names_.find(key);
  if (named != names_.end()) return named->second;
  if (!create || name.empty()) return 0;
  // The index fills the upper 16 bits and the type the lower ones: with two names stored and type
  // 0x1F, 0x8002 is shifted to 0x80020000 and the id becomes 0x8002001F.
  const PropId id = ((kFirstNamedIndex + static_cast<PropId>(names_.size())) << 16) | type;
  Statement(*connection_, "INSERT INTO names(name, prop) VALUES(?, ?)")
      .Bind(1, std::u16string_view(key))
      .Bind(2, static_cast<std::int64_t>(id))
      .Run();
  names_.emplace(std::move(key), id);
  return id;
}

std::uint32_t Store::NotifyMask() const {
  std::lock_guard lock(mutex_);
  return notifyMask_;
}

void Store::SetNotifyMask(std::uint32_t mask) {
  std::lock_guard lock(mutex_);
  notifyMask_ = mask;
}

int Store::Subscribe(NotifySink sink) {
  std::lock_guard lock(mutex_);
  sinks_[nextSubscription_] = std::make_shared<const NotifySink>(std::move(sink));
  return nextSubscription_++;
}

void Store::Unsubscribe(int subscription) {
  std::lock_guard lock(mutex_);
  sinks_.erase(subscription);
}

void Store::Notify(std::uint32_t message, Oid oid, std::uint32_t folder) {
  // Copied under the lock and called without it, so a sink may use the store or unsubscribe itself
  // without a deadlock. The shared pointers keep each sink alive through its call, so one
  // unsubscribed meanwhile may still be called from this copy.
  std::vector<std::shared_ptr<const NotifySink>> sinks;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
  }
  for (const auto& sink : sinks) (*sink)(message, oid, folder);
}

void Store::NotifyChange(std::uint32_t deviceMessage, std::uint32_t syncMessage, Oid oid, ChangeKind kind) {
  // The mask has separate bits for device and sync changes. NotifyMask locks mutex_, so callers
  // must have released it before they come here.
  const std::uint32_t wanted = kind == ChangeKind::Device ? kNotifyDevice : kNotifySync;
  if ((NotifyMask() & wanted) == 0) return;
  Notify(kind == ChangeKind::Device ? deviceMessage : syncMessage, oid, kContactsFolder);
}

}  // namespace pim::detail
