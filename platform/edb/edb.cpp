/*
 * Implements a Windows CE style record database on SQLite, with one file to a volume. A Ce call
 * goes through Run, which takes the state lock, applies the test face's failure plan and runs the
 * call's body; the body looks up handle and mount and does its writes in a transaction. A database
 * handle keeps a position in a shared in-memory order of the records, which Refresh renews by
 * version numbers before a seek or read. Record writes move those versions on and collect
 * notifications, which go out once the lock is released.
 */
#include "platform/edb/edb.h"

#include <algorithm>
#include <bit>
#include <compare>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "platform/device/device_path.h"
#include "platform/edb/test_control.h"
#include "platform/sqlite/sqlite.h"
#include "platform/stand_in/stand_in.h"
#include "platform/text/case.h"

namespace edb {

namespace {

using testing::Call;

// Sizes the array of failure plans, which is indexed by Call, so kReadBatch has to stay the last
// enumerator.
constexpr int kCallCount = static_cast<int>(Call::kReadBatch) + 1;
// A database's oid is this base plus its row id in dbs: row 3 is known to callers as 0x40000003.
// Functions that touch the tables subtract the base again.
constexpr CEOID kDatabaseOidBase = 0x40000000;  // database oids, apart from record oids
// Stands in Data2 of the ids handed out for mounts, with the mount's number in Data1. FindMount
// refuses an id without it.
constexpr DWORD kGuidMark = 0x45444256;         // "EDBV"
constexpr int kMaxNameLength = CEDB_MAXDBASENAMELEN - 1;

// One per thread, so a call on another thread does not change it and GetLastError needs no lock.
thread_local DWORD lastError = ERROR_SUCCESS;

// A failure of SQLite or of the file; the call fails with `code`.
struct Failure : std::runtime_error {
  Failure(DWORD errorCode, const std::string& what) : std::runtime_error(what), code(errorCode) {}
  DWORD code;
};

// --- SQLite ------------------------------------------------------------------

using sqlite::Statement;
using sqlite::StatementUse;

struct Entry;
using Order = std::vector<Entry>;
using Version = std::pair<std::int64_t, std::uint64_t>;

// An order of a database's records built at a version of that database.
struct CachedOrder {
  std::int64_t version = 0;
  // Shared with the handles that use it and const, so dropping or replacing a cached order leaves
  // those handles with the one they have.
  std::shared_ptr<const Order> order;
  std::uint64_t lastUse = 0;
};

// One mount: a connection to the volume's file.
struct Mount {
  Mount(std::filesystem::path volumeFile, std::string canonicalKey, sqlite::Connection volumeConnection)
      : file(std::move(volumeFile)), key(std::move(canonicalKey)), connection(std::move(volumeConnection)) {}

  std::filesystem::path file;
  std::string key;  // the file's canonical form: mounts of one file share it
  sqlite::Connection connection;
  // The key is the address of the SQL text, not its characters. Callers therefore pass string
  // literals, whose address lasts and stays the same from call to call; a temporary buffer could
  // reuse an address and be given the wrong statement.
  std::map<const char*, std::unique_ptr<Statement>> statements;  // after the connection: finalized first
  std::uint64_t localWrites = 0;
  // The last orders used, by database and sort order: a handle opened on a
  // database unchanged since takes one instead of reading it again.
  std::map<std::vector<BYTE>, CachedOrder> orders;
  std::uint64_t orderUses = 0;

  // A repeated call gives the same Statement object, so two uses of one SQL text on a mount must
  // not overlap: the inner one would disturb the rows of the outer. This is why uses are kept in
  // small scopes below.
  Statement& Prepare(const char* sql) {
    auto& slot = statements[sql];
    if (!slot) slot = std::make_unique<Statement>(connection, sql);
    return *slot;
  }
  // What others and we have committed: changes when anything was written.
  Version CurrentVersion() {
    StatementUse statement(Prepare("PRAGMA data_version"));
    statement->Step();
    return {statement->Integer(0), localWrites};
  }
};

// An immediate write transaction, rolled back unless committed; a commit counts as a local write.
class Transaction {
 public:
  explicit Transaction(Mount& mount) : mount_(mount), transaction_(mount.connection) {}
  void Commit() {
    // The count moves only after SQLite has committed. If the commit throws, the version stays as
    // it was and handles keep their orders.
    transaction_.Commit();
    ++mount_.localWrites;
  }

 private:
  Mount& mount_;
  sqlite::WriteTransaction transaction_;
};

// --- Values --------------------------------------------------------------------

bool KnownType(WORD type) {
  // Write_ and ValidSortOrder turn away types not listed here. The switches on a type further down
  // rely on that and have no branch for others, so a new type has to be added to each of them as
  // well.
  switch (type) {
    case CEVT_I2:
    case CEVT_I4:
    case CEVT_R8:
    case CEVT_BOOL:
    case CEVT_UI2:
    case CEVT_UI4:
    case CEVT_LPWSTR:
    case CEVT_FILETIME:
    case CEVT_BLOB: return true;
    default: return false;
  }
}

// A sort key: one property's value, or its absence.
struct Key {
  // When false, the value fields below mean nothing, and Compare does not look at them.
  bool present = false;
  WORD type = 0;
  std::int64_t integer = 0;  // I2, I4, BOOL; UI2, UI4 and FILETIME as unsigned below
  std::uint64_t unsignedValue = 0;
  double real = 0;
  std::u16string text;
  std::vector<BYTE> bytes;
};

std::vector<BYTE> DoubleBytes(double value) {
  // Doubles are kept as their eight raw bytes in a blob, in the machine's byte order. SQLite
  // stores a NaN bound as a number as NULL, whereas the bytes bring back the exact bit pattern.
  std::vector<BYTE> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

double BytesDouble(std::span<const BYTE> bytes) {
  double value = 0;
  // A blob of another length, such as the empty one of a NULL column, gives 0 instead of reading
  // past its end.
  if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// Binds a value's columns (type, ival, sval, bval at `first`..`first`+3).
void BindValue(Statement& statement, int first, const CEPROPVAL& value) {
  WORD type = TypeFromPropId(value.propid);
  statement.Bind(first, type);
  // The three value columns are cleared first and then one is set by type, so nothing from an
  // earlier use of the same prepared statement stays bound. An I4 of 7 ends up as its type, 7,
  // NULL, NULL.
  statement.BindNull(first + 1).BindNull(first + 2).BindNull(first + 3);
  const CEVALUNION& v = value.val;
  switch (type) {
    case CEVT_I2: statement.Bind(first + 1, v.iVal); break;
    case CEVT_UI2: statement.Bind(first + 1, v.uiVal); break;
    case CEVT_I4: statement.Bind(first + 1, v.lVal); break;
    case CEVT_UI4: statement.Bind(first + 1, v.ulVal); break;
    case CEVT_BOOL: statement.Bind(first + 1, v.boolVal ? 1 : 0); break;
    case CEVT_FILETIME:
      // SQLite integers are signed. A file time of 2^63 or more is stored as a negative number,
      // and ReadValue's cast back to unsigned restores the same 64 bits.
      statement.Bind(first + 1, static_cast<std::int64_t>(winlocale::FileTimeValue(v.filetime)));
      break;
    case CEVT_LPWSTR: statement.Bind(first + 2, std::u16string_view(v.lpwstr)); break;
    case CEVT_BLOB: statement.BindBlob(first + 3, v.blob); break;
    case CEVT_R8: {
      auto bytes = DoubleBytes(v.dblVal);
      statement.BindBlob(first + 3, bytes);
      break;
    }
  }
}

// A value from columns ival, sval, bval at `first`..`first`+2.
CEPROPVAL ReadValue(const Statement& statement, CEPROPID propid, int first) {
  CEPROPVAL value;
  value.propid = propid;
  CEVALUNION& v = value.val;
  std::int64_t integer = statement.Integer(first);
  // The type is taken from the property id, which carries it, so the queries that feed this
  // function need not select the type column.
  switch (TypeFromPropId(propid)) {
    case CEVT_I2: v.iVal = static_cast<std::int16_t>(integer); break;
    case CEVT_UI2: v.uiVal = static_cast<std::uint16_t>(integer); break;
    case CEVT_I4: v.lVal = static_cast<std::int32_t>(integer); break;
    case CEVT_UI4: v.ulVal = static_cast<std::uint32_t>(integer); break;
    case CEVT_BOOL: v.boolVal = integer != 0; break;
    case CEVT_FILETIME: v.filetime = winlocale::MakeFileTime(static_cast<std::uint64_t>(integer)); break;
    case CEVT_LPWSTR: v.lpwstr = statement.Text(first + 1); break;
    case CEVT_BLOB: {
      auto bytes = statement.Blob(first + 2);
      v.blob.assign(bytes.begin(), bytes.end());
      break;
    }
    case CEVT_R8: v.dblVal = BytesDouble(statement.Blob(first + 2)); break;
  }
  return value;
}

// The value comes in as a copy, so its text or blob can be moved into the key. The key's type
// comes from the property id, and its presence is set without a look at wFlags.
Key KeyOf(CEPROPVAL value) {
  Key key;
  key.present = true;
  key.type = TypeFromPropId(value.propid);
  CEVALUNION& v = value.val;
  switch (key.type) {
    case CEVT_I2: key.integer = v.iVal; break;
    case CEVT_I4: key.integer = v.lVal; break;
    case CEVT_BOOL: key.integer = v.boolVal ? 1 : 0; break;
    case CEVT_UI2: key.unsignedValue = v.uiVal; break;
    case CEVT_UI4: key.unsignedValue = v.ulVal; break;
    case CEVT_FILETIME: key.unsignedValue = winlocale::FileTimeValue(v.filetime); break;
    case CEVT_R8: key.real = v.dblVal; break;
    case CEVT_LPWSTR: key.text = std::move(v.lpwstr); break;
    case CEVT_BLOB: key.bytes = std::move(v.blob); break;
  }
  return key;
}

// Ascending order of two keys of one property: missing first, texts by code unit.
int Compare(const Key& a, const Key& b) {
  // With a present and b missing the result is 1, which puts the missing one first. Two missing
  // keys count as equal on the next line.
  if (a.present != b.present) return a.present ? 1 : -1;
  if (!a.present) return 0;
  switch (a.type) {
    case CEVT_I2:
    case CEVT_I4:
    case CEVT_BOOL: return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    case CEVT_UI2:
    case CEVT_UI4:
    case CEVT_FILETIME: return a.unsignedValue < b.unsignedValue ? -1 : a.unsignedValue > b.unsignedValue ? 1 : 0;
    case CEVT_R8: {
      // A plain < is no valid sort criterion once a NaN occurs. strong_order ranks NaNs too, and
      // it puts -0.0 before +0.0, so a seek for 0.0 does not match a stored -0.0.
      auto order = std::strong_order(a.real, b.real);
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case CEVT_LPWSTR: {
      // There is no case folding or locale: "Z" (0x5A) comes before "a" (0x61).
      int result = a.text.compare(b.text);  // char16_t traits: code-unit order
      return result < 0 ? -1 : result > 0 ? 1 : 0;
    }
    case CEVT_BLOB: {
      auto order =
          std::lexicographical_compare_three_way(a.bytes.begin(), a.bytes.end(), b.bytes.begin(), b.bytes.end());
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
  }
  return 0;
}

bool ValidSortOrder(const SORTORDERSPECEX& sort) {
  // Checked before the loop, because the count is used as an index into the fixed arrays of the
  // sort order.
  if (sort.wNumProps < 1 || sort.wNumProps > CEDB_MAXSORTPROP) return false;
  for (int i = 0; i < sort.wNumProps; ++i)
    if (!KnownType(TypeFromPropId(sort.rgPropID[static_cast<std::size_t>(i)]))) return false;
  return true;
}

// The length is counted in UTF-16 code units, so a character outside the basic plane takes two.
bool ValidName(std::u16string_view name) { return !name.empty() && name.size() <= kMaxNameLength; }

// Little-endian words, and the keys of stored orders, in the blobs the
// volume keeps (sort specs, stored orders).
class BlobWriter {
 public:
  void Word(std::uint64_t value, int bytes) {
    // Lowest byte first, and bits beyond the given width are dropped: Word(0x0102, 4) appends 02
    // 01 00 00.
    for (int i = 0; i < bytes; ++i) bytes_.push_back(static_cast<BYTE>(value >> (8 * i)));
  }
  void Key(const edb::Key& key) {
    // A presence byte comes first, and a missing key ends there. The type is not written, as the
    // reader gets it from the sort order. The text "AB" takes nine bytes: 01, then 02 00 00 00 for
    // the length, then 41 00 42 00.
    Word(key.present ? 1 : 0, 1);
    if (!key.present) return;
    switch (key.type) {
      case CEVT_I2:
      case CEVT_I4:
      case CEVT_BOOL: Word(static_cast<std::uint64_t>(key.integer), 8); break;
      case CEVT_UI2:
      case CEVT_UI4:
      case CEVT_FILETIME: Word(key.unsignedValue, 8); break;
      case CEVT_R8: Word(std::bit_cast<std::uint64_t>(key.real), 8); break;
      case CEVT_LPWSTR:
        Word(key.text.size(), 4);
        for (char16_t unit : key.text) Word(unit, 2);
        break;
      case CEVT_BLOB:
        Word(key.bytes.size(), 4);
        bytes_.insert(bytes_.end(), key.bytes.begin(), key.bytes.end());
        break;
    }
  }
  // Gives the buffer itself, so that callers can move the finished bytes out or, as OrderKey does,
  // put bytes in before appending.
  std::vector<BYTE>& Bytes() { return bytes_; }

 private:
  std::vector<BYTE> bytes_;
};

// Reads back what BlobWriter wrote. It holds a view, so the bytes have to outlive it. A read that
// returns false means the blob is too short or malformed, and the caller gives up on it.
class BlobReader {
 public:
  explicit BlobReader(std::span<const BYTE> bytes) : bytes_(bytes) {}
  // False when the bytes end first.
  bool Word(std::uint64_t& value, std::size_t bytes) {
    // at_ does not pass the end, since each advance follows a check like this one; the unsigned
    // subtraction therefore cannot wrap.
    if (bytes_.size() - at_ < bytes) return false;
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += bytes;
    return true;
  }
  bool Key(WORD type, edb::Key& key) {
    std::uint64_t word = 0;
    // The writer produces 0 or 1 here. Another value shows that the bytes are no key, and decoding
    // stops.
    if (!Word(word, 1) || word > 1) return false;
    key.present = word == 1;
    key.type = type;
    if (!key.present) return true;
    switch (type) {
      case CEVT_I2:
      case CEVT_I4:
      case CEVT_BOOL:
        if (!Word(word, 8)) return false;
        key.integer = static_cast<std::int64_t>(word);
        return true;
      case CEVT_UI2:
      case CEVT_UI4:
      case CEVT_FILETIME: return Word(key.unsignedValue, 8);
      case CEVT_R8:
        if (!Word(word, 8)) return false;
        key.real = std::bit_cast<double>(word);
        return true;
      case CEVT_LPWSTR: {
        // The length is compared with what is left before the text is resized, so a damaged count
        // cannot ask for a huge allocation. With 8 bytes left there is room for 4 units, and a
        // claimed 5 is refused.
        if (!Word(word, 4) || (bytes_.size() - at_) / 2 < word) return false;
        key.text.resize(static_cast<std::size_t>(word));
        for (char16_t& unit : key.text) {
          unit = static_cast<char16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
          at_ += 2;
        }
        return true;
      }
      case CEVT_BLOB: {
        // The same check for blobs, in bytes. It also keeps the iterators below within the view.
        if (!Word(word, 4) || bytes_.size() - at_ < word) return false;
        key.bytes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + word));
        at_ += static_cast<std::size_t>(word);
        return true;
      }
    }
    return false;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const BYTE> bytes_;
  std::size_t at_ = 0;
};

// Stored sort orders: each as wNumProps, wKeyFlags, then (propid, flags) pairs, 32-bit little-endian words.
std::vector<BYTE> EncodeSortOrders(const std::vector<SORTORDERSPECEX>& orders) {
  // The number of orders is not written; the reader goes on to the end of the blob. An order of
  // two properties takes 24 bytes: two words in front and two words for each property.
  BlobWriter writer;
  for (const auto& order : orders) {
    writer.Word(order.wNumProps, 4);
    writer.Word(order.wKeyFlags, 4);
    for (int i = 0; i < order.wNumProps; ++i) {
      writer.Word(order.rgPropID[static_cast<std::size_t>(i)], 4);
      writer.Word(order.rgdwFlags[static_cast<std::size_t>(i)], 4);
    }
  }
  // Bytes() returns a reference to a member, so without the move the return would copy the buffer.
  return std::move(writer.Bytes());
}

std::vector<SORTORDERSPECEX> DecodeSortOrders(std::span<const BYTE> bytes) {
  std::vector<SORTORDERSPECEX> orders;
  BlobReader reader(bytes);
  std::uint64_t count = 0, keyFlags = 0;
  // An empty blob gives no orders. A blob that breaks off inside an order gives the complete ones
  // before it.
  while (reader.Word(count, 4) && reader.Word(keyFlags, 4)) {
    SORTORDERSPECEX order;
    // The count kept is limited to what the arrays hold, while the loop below still reads the
    // stored number of pairs. Surplus pairs are thereby skipped, and the next order is read from
    // its true start.
    order.wNumProps = static_cast<WORD>(std::min<std::uint64_t>(count, CEDB_MAXSORTPROP));
    order.wKeyFlags = static_cast<WORD>(keyFlags);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t id = 0, flags = 0;
      if (!reader.Word(id, 4) || !reader.Word(flags, 4)) return orders;
      if (i < CEDB_MAXSORTPROP) {
        order.rgPropID[i] = static_cast<CEPROPID>(id);
        order.rgdwFlags[i] = static_cast<DWORD>(flags);
      }
    }
    orders.push_back(order);
  }
  return orders;
}

// --- State -------------------------------------------------------------------

// A notification target: its request, and a lock that delivery holds, so
// that CloseHandle waits for a delivery in progress on another thread.
struct Target {
  // Recursive, because a callback runs with this lock held and may close its own handle, which
  // takes the lock again on the same thread.
  std::recursive_mutex delivery;
  // Set and tested under the delivery lock. A notification that was collected before the handle
  // closed, but not yet delivered, is dropped because of it.
  bool closed = false;
  CENOTIFYREQUEST request;
};

// One record in an order. It has one key for each sort property, in the sort's sequence, and no
// keys in creation order.
struct Entry {
  CEOID oid = 0;
  std::vector<Key> keys;
};

// The order of two entries on their first `count` sort properties: a missing
// value comes first in both directions; a descending property reverses the
// order of present values.
int CompareEntries(const std::vector<Key>& a, const std::vector<Key>& b, const SORTORDERSPECEX& sort,
                   std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    // Decided before the direction is applied, so that reversing cannot move missing values to the
    // end.
    if (a[k].present != b[k].present) return a[k].present ? 1 : -1;
    int result = Compare(a[k], b[k]);
    // Of 5 and 3, Compare gives 1; descending turns that into -1, and the 5 comes first.
    if (sort.rgdwFlags[k] & CEDB_SORT_DESCENDING) result = -result;
    if (result != 0) return result;
  }
  return 0;
}

// Stands for a session or for an open database. A session uses just the mount id. The mount is
// held by number and not by pointer, so a handle that outlives its mount is noticed at the lookup.
struct Handle {
  bool isDatabase = false;
  DWORD mountId = 0;
  // Databases:
  CEOID dbOid = 0;
  std::optional<SORTORDERSPECEX> sort;
  DWORD flags = 0;
  std::shared_ptr<Target> target;
  // Starts as an empty order and is replaced by Refresh, so it is not null and its size can be
  // asked at once.
  std::shared_ptr<const Order> order = std::make_shared<Order>();
  std::size_t position = 0;  // order->size() = past the end
  CEOID current = 0;         // the record at the position, 0 past the end
  // Makes the first Refresh load an order even if the versions happen to equal the defaults.
  bool built = false;
  Version version{};                 // of the volume, when the order was last checked
  std::int64_t databaseVersion = 0;  // of the database, when the order was built
};

// A notification waiting for the state lock to be released. Sharing the target keeps it alive if
// another thread closes the handle in the meantime.
struct Pending {
  std::shared_ptr<Target> target;
  CENOTIFICATION notification;
};

struct Kept {
  std::unordered_map<DWORD, std::unique_ptr<Mount>> mounts;
  std::unordered_map<std::uintptr_t, Handle> handles;
  // Mount and handle numbers count upward and are not taken back on unmount or close, so a stale
  // one finds nothing instead of a newer object.
  DWORD nextMount = 1;
  std::uintptr_t nextHandle = 0x1000;
};

struct Plan {
  stand_in::FailurePlan plan;
  DWORD error = ERROR_WRITE_FAULT;
  int calls = 0;
};

struct Test {
  std::array<Plan, kCallCount> plans;
  int sortedOrders = 0;
};

using State = stand_in::StandIn<Test, Kept>;
State& TheState() { return stand_in::Everlasting<State>(); }
using Access = State::Access;

void SetError(DWORD error) { lastError = error; }

// Counts a production call; true (and the last error set) when its plan fails it.
bool PlannedFailure(Access& access, Call call) {
  Plan& plan = access.test().plans[static_cast<std::size_t>(call)];
  // Counted before the plan is asked, so a call that the plan fails is in the count as well.
  if (access.Recording()) ++plan.calls;
  if (plan.plan.NextCallFails()) {
    SetError(plan.error);
    return true;
  }
  return false;
}

Mount* FindMount(Access& access, const CEGUID& volume) {
  if (volume.Data2 != kGuidMark) return nullptr;
  auto found = access.kept().mounts.find(volume.Data1);
  return found == access.kept().mounts.end() ? nullptr : found->second.get();
}

Handle* FindHandle(Access& access, HANDLE handle, bool database) {
  auto found = access.kept().handles.find(reinterpret_cast<std::uintptr_t>(handle));
  // A session passed where a database is wanted, or the reverse, is treated like an unknown
  // handle.
  if (found == access.kept().handles.end() || found->second.isDatabase != database) return nullptr;
  // Elements of an unordered_map stay where they are when others are added, so the pointer holds
  // until the handle is erased. It must not be used after the lock is released.
  return &found->second;
}

// The database handle and its live mount, or nothing (ERROR_INVALID_HANDLE set).
std::pair<Handle*, Mount*> DatabaseOf(Access& access, HANDLE handle) {
  Handle* h = FindHandle(access, handle, true);
  // Both pointers are null or neither is, so callers test the handle alone. They then set
  // ERROR_INVALID_HANDLE themselves.
  if (!h) return {nullptr, nullptr};
  auto found = access.kept().mounts.find(h->mountId);
  // The volume was unmounted while the handle was open. The handle stays in the table and can
  // still be closed.
  if (found == access.kept().mounts.end()) return {nullptr, nullptr};
  return {h, found->second.get()};
}

HANDLE NewHandle(Access& access, Handle handle) {
  std::uintptr_t id = access.kept().nextHandle;
  access.kept().nextHandle += 4;
  access.kept().handles.emplace(id, std::move(handle));
  return reinterpret_cast<HANDLE>(id);
}

// Runs without the state lock, so a callback may make edb calls of its own.
void Deliver(const std::vector<Pending>& pending) {
  for (const Pending& p : pending) {
    std::lock_guard<std::recursive_mutex> guard(p.target->delivery);
    if (!p.target->closed && p.target->request.callback) p.target->request.callback(p.notification);
  }
}

// Notifications of a change of record `oid` in database `dbOid` of the file `key`.
void Collect(Access& access, std::vector<Pending>* pending, const std::string& key, CEOID dbOid, CEOID oid,
             DWORD type) {
  // Null when the test face writes, which notifies nobody.
  if (!pending) return;
  for (auto& [id, handle] : access.kept().handles) {
    if (!handle.isDatabase || !handle.target || handle.dbOid != dbOid) continue;
    auto mount = access.kept().mounts.find(handle.mountId);
    // The file is compared and not the mount, so a handle opened through a second mount of the
    // same file is told too. The handle that made the change is not left out if it asked for
    // notifications.
    if (mount == access.kept().mounts.end() || mount->second->key != key) continue;
    pending->push_back(Pending{handle.target, CENOTIFICATION{type, oid, dbOid, handle.target->request.dwParam}});
  }
}

// --- Volume files --------------------------------------------------------------

bool HasTable(Mount& mount, const char16_t* name) {
  StatementUse statement(mount.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1"));
  statement->Bind(1, std::u16string_view(name));
  return statement->Step();
}

// The volume's layout (edb_volume.version): 1 before stored orders
// (db_versions, sort_orders), 2 since. CreateSchema brings any to this one.
constexpr std::int64_t kLayout = 2;

void CreateSchema(Mount& mount) {
  // Each statement does nothing where its work is already done, so one text serves for a new file
  // and for an old layout. A volume of layout 1 gains the two missing tables and its version row
  // goes from 1 to 2; a new one gets its row from the INSERT. The 2 in this text has to move
  // together with kLayout. AUTOINCREMENT keeps ids of deleted rows from being given out again, so
  // ascending oid is creation order.
  mount.connection.Execute(
      "CREATE TABLE IF NOT EXISTS edb_volume(version INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS dbs(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
      " key TEXT NOT NULL UNIQUE, type INTEGER NOT NULL, sortspecs BLOB);"
      "CREATE TABLE IF NOT EXISTS records(oid INTEGER PRIMARY KEY AUTOINCREMENT, db_id INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS records_by_db ON records(db_id, oid);"
      "CREATE TABLE IF NOT EXISTS props(oid INTEGER NOT NULL, propid INTEGER NOT NULL, type INTEGER NOT NULL,"
      " ival INTEGER, sval TEXT, bval BLOB, PRIMARY KEY(oid, propid)) WITHOUT ROWID;"
      "CREATE INDEX IF NOT EXISTS props_by_id ON props(propid, oid);"
      "CREATE TABLE IF NOT EXISTS db_versions(db_id INTEGER PRIMARY KEY, version INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS sort_orders(db_id INTEGER NOT NULL, spec BLOB NOT NULL, version INTEGER NOT NULL,"
      " entries BLOB NOT NULL, PRIMARY KEY(db_id, spec));"
      "INSERT INTO edb_volume(version) SELECT 2 WHERE NOT EXISTS (SELECT 1 FROM edb_volume);"
      "UPDATE edb_volume SET version = 2 WHERE version < 2;");
}

std::int64_t Layout(Mount& mount) {
  StatementUse statement(mount.Prepare("SELECT max(version) FROM edb_volume"));
  return statement->Step() ? statement->Integer(0) : 0;
}

sqlite::Connection OpenConnection(const std::filesystem::path& file) {
  try {
    return sqlite::Connection(file, "edb");
  } catch (const sqlite::Error&) {
    // Turned into a Failure here so that the caller sees the file as not found; other SQLite
    // errors reach Run and become a write fault.
    throw Failure(ERROR_FILE_NOT_FOUND, "cannot open volume");
  }
}

// A connection to the volume's file: texts kept as UTF-16, so that every code
// unit (lone surrogates too) comes back as written, and WAL with full sync.
sqlite::Connection ConnectVolume(const std::filesystem::path& file) {
  sqlite::Connection connection = OpenConnection(file);
  try {
    // SQLite accepts an encoding only while the database has no content, so this comes before the
    // other settings. On an existing volume it changes nothing.
    connection.Execute("PRAGMA encoding = 'UTF-16le'");
    connection.Execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
  } catch (const sqlite::Error&) {
    // These settings are the first use of the file's content, and a file that is no SQLite
    // database is reported here.
    throw Failure(ERROR_BAD_FORMAT, "not a volume");
  }
  return connection;
}

std::unique_ptr<Mount> OpenVolume(const std::filesystem::path& file, DWORD creation) {
  std::error_code error;
  bool exists = std::filesystem::exists(file, error);
  // CREATE_NEW needs the file absent and OPEN_EXISTING needs it present. CREATE_ALWAYS and
  // OPEN_ALWAYS accept both, and differ below in whether the old content is deleted.
  if (exists && creation == CREATE_NEW) throw Failure(ERROR_ALREADY_EXISTS, "volume exists");
  if (!exists && creation == OPEN_EXISTING) throw Failure(ERROR_FILE_NOT_FOUND, "no volume");
  if (!exists) {
    std::filesystem::create_directories(file.parent_path(), error);
    sqlite::CreateOwnerOnly(file);
  }
  // Taken once the file exists, so links in the path can be resolved and two routes to one file
  // give the same key. Collect relies on this. If resolving fails, the path as given has to do.
  std::string key = std::filesystem::weakly_canonical(file, error).string();
  if (key.empty()) key = file.string();
  auto mount = std::make_unique<Mount>(file, std::move(key), ConnectVolume(file));
  // The check, the layout and the clearing are one write transaction. A second process mounting
  // the same new file waits, and then finds a finished volume. A throw further down rolls back
  // what was done.
  Transaction transaction(*mount);
  bool isVolume = HasTable(*mount, u"edb_volume");
  if (!isVolume) {
    StatementUse count(mount->Prepare("SELECT count(*) FROM sqlite_master"));
    count->Step();
    // A file without the volume's table is accepted only when its schema is empty, as in a new
    // file. Another program's database is refused and left as it was.
    if (count->Integer(0) != 0) throw Failure(ERROR_BAD_FORMAT, "not a volume");
  }
  if (!isVolume || Layout(*mount) < kLayout) CreateSchema(*mount);
  // The content is deleted and the file stays, so other connections to it go on working and see an
  // empty volume.
  if (exists && creation == CREATE_ALWAYS)
    mount->connection.Execute(
        "DELETE FROM props; DELETE FROM records; DELETE FROM dbs; DELETE FROM db_versions; DELETE FROM sort_orders");
  transaction.Commit();
  return mount;
}

std::optional<CEOID> DatabaseByName(Mount& mount, std::u16string_view name) {
  StatementUse statement(mount.Prepare("SELECT id FROM dbs WHERE key = ?1"));
  // The key column holds the lower-case name, which makes names differing in case the same
  // database. The name column keeps the spelling given at creation.
  statement->Bind(1, std::u16string_view(text::ToLower(name)));
  if (!statement->Step()) return std::nullopt;
  return kDatabaseOidBase + static_cast<CEOID>(statement->Integer(0));
}

bool DatabaseExists(Mount& mount, CEOID dbOid) {
  // Refuses record oids and 0 before the subtraction, which would wrap for them.
  if (dbOid <= kDatabaseOidBase) return false;
  StatementUse statement(mount.Prepare("SELECT 1 FROM dbs WHERE id = ?1"));
  statement->Bind(1, dbOid - kDatabaseOidBase);
  return statement->Step();
}

// Sets key `k` of the entry of `oid` in `order` (ascending oids) from a row
// whose values start at column `first`; `at` walks the order along with
// rows in ascending oid order, passing by other databases' records.
void TakeKey(const Statement& statement, CEOID oid, CEPROPID propid, int first, std::size_t k, std::size_t& at,
             std::vector<Entry>& order) {
  while (at < order.size() && order[at].oid < oid) ++at;
  // With oids 2, 5, 9 in the order, a row for oid 4 moves `at` to the 5 and is passed over; a row
  // for 5 then fills that entry. `at` stays on a match, because the next row or sort property may
  // belong to the same record.
  if (at < order.size() && order[at].oid == oid) order[at].keys[k] = KeyOf(ReadValue(statement, propid, first));
}

// Fills the sort keys of `order` (the database's records in ascending oid
// order). For one or two sort properties, one pass over each property's
// values (found through the property index); for more, one pass over every
// property of the database's records costs less than those lookups.
void LoadKeys(Mount& mount, CEOID dbOid, const SORTORDERSPECEX& sort, std::vector<Entry>& order) {
  constexpr std::size_t kPassesPerProperty = 2;
  const auto sortProperties = std::span(sort.rgPropID).first(sort.wNumProps);
  if (sortProperties.size() <= kPassesPerProperty) {
    for (std::size_t k = 0; k < sortProperties.size(); ++k) {
      StatementUse statement(mount.Prepare("SELECT oid, ival, sval, bval FROM props WHERE propid = ?1 ORDER BY oid"));
      statement->Bind(1, sortProperties[k]);
      // Each property's pass starts again at the lowest oid, so the walk has to start again as
      // well.
      std::size_t at = 0;
      while (at < order.size() && statement->Step())
        TakeKey(*statement, static_cast<CEOID>(statement->Integer(0)), sortProperties[k], 1, k, at, order);
    }
    return;
  }
  // SQLite keeps the left table of a CROSS JOIN as the outer loop. It thus goes through this
  // database's records in oid order, as TakeKey needs, and looks up the properties of each.
  StatementUse statement(
      mount.Prepare("SELECT r.oid, p.propid, p.ival, p.sval, p.bval FROM records r CROSS JOIN props p ON p.oid = r.oid"
                    " WHERE r.db_id = ?1 ORDER BY r.oid"));
  statement->Bind(1, dbOid - kDatabaseOidBase);
  std::size_t at = 0;
  while (at < order.size() && statement->Step()) {
    const auto propid = static_cast<CEPROPID>(statement->Integer(1));
    // The loop does not stop at a match, so a property named twice in the sort order fills both of
    // its keys. A property with no row leaves its key missing.
    for (std::size_t k = 0; k < sortProperties.size(); ++k) {
      if (sortProperties[k] == propid)
        TakeKey(*statement, static_cast<CEOID>(statement->Integer(0)), propid, 2, k, at, order);
    }
  }
}

// A sort order as orders are kept by: its properties and their directions
// only, as the other flags change nothing.
std::vector<BYTE> SortKey(const SORTORDERSPECEX& sort) {
  // Two sort orders that differ in other flags give the same bytes, and so share one cached and
  // one stored order.
  SORTORDERSPECEX kept;
  kept.wNumProps = sort.wNumProps;
  for (std::size_t i = 0; i < sort.wNumProps; ++i) {
    kept.rgPropID[i] = sort.rgPropID[i];
    kept.rgdwFlags[i] = sort.rgdwFlags[i] & CEDB_SORT_DESCENDING;
  }
  return EncodeSortOrders({kept});
}

// The key of a database's order in the mount's cache.
std::vector<BYTE> OrderKey(CEOID dbOid, const std::optional<SORTORDERSPECEX>& sort) {
  BlobWriter key;
  if (sort) key.Bytes() = SortKey(*sort);
  // The oid comes last in four bytes. Creation order has just these four, while a sort order adds
  // at least 16 in front, so the two cannot be confused.
  key.Word(dbOid, 4);
  return std::move(key.Bytes());
}

// The records of database `dbOid` in `sort` order (creation order without one).
Order BuildOrder(Mount& mount, CEOID dbOid, const std::optional<SORTORDERSPECEX>& sort) {
  Order order;
  {
    StatementUse statement(mount.Prepare("SELECT oid FROM records WHERE db_id = ?1 ORDER BY oid"));
    statement->Bind(1, dbOid - kDatabaseOidBase);
    while (statement->Step()) order.push_back(Entry{static_cast<CEOID>(statement->Integer(0)), {}});
  }
  if (sort) {
    // Gives each entry its full set of keys, marked missing, before LoadKeys writes into them by
    // index.
    for (auto& entry : order) entry.keys.resize(sort->wNumProps);
    LoadKeys(mount, dbOid, *sort, order);
    // Stable, and the entries come in by ascending oid, so records with equal keys stay in
    // creation order and a rebuild gives the same result.
    std::stable_sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
      return CompareEntries(a.keys, b.keys, *sort, sort->wNumProps) < 0;
    });
  }
  return order;
}

// --- Stored orders ---------------------------------------------------------------
//
// A sorted order, once built, is stored in the volume (sort_orders), as the
// platform keeps its sort indexes, so that a later mount reads it instead of
// sorting again. Each is stored with the database's version
// (db_versions.version, which every write to the database moves on, in the
// write's transaction) and serves only at that version; a write also drops
// its database's stored orders.

// A stored order: its entry count, then each entry's oid and its keys.
std::vector<BYTE> EncodeOrder(const Order& order) {
  BlobWriter writer;
  writer.Word(order.size(), 4);
  for (const Entry& entry : order) {
    writer.Word(entry.oid, 4);
    for (const Key& key : entry.keys) writer.Key(key);
  }
  return std::move(writer.Bytes());
}

// The order, or nothing when the bytes do not hold one for `sort`.
std::optional<Order> DecodeOrder(std::span<const BYTE> bytes, const SORTORDERSPECEX& sort) {
  BlobReader reader(bytes);
  std::uint64_t count = 0;
  // An entry takes at least the four bytes of its oid, so a larger count is false and is refused
  // before memory is set aside for it. Ten bytes can hold two entries at most; a claimed three
  // fails here.
  if (!reader.Word(count, 4) || count > bytes.size() / 4) return std::nullopt;
  Order order(static_cast<std::size_t>(count));
  for (Entry& entry : order) {
    std::uint64_t oid = 0;
    if (!reader.Word(oid, 4)) return std::nullopt;
    entry.oid = static_cast<CEOID>(oid);
    entry.keys.resize(sort.wNumProps);
    for (std::size_t k = 0; k < sort.wNumProps; ++k)
      if (!reader.Key(TypeFromPropId(sort.rgPropID[k]), entry.keys[k])) return std::nullopt;
  }
  // Bytes left over mean that the blob was not written for this sort order. The caller then builds
  // the order from the records.
  if (!reader.AtEnd()) return std::nullopt;
  return order;
}

// The database's version: how many writes it has seen (0 before the first).
std::int64_t DatabaseVersion(Mount& mount, CEOID dbOid) {
  StatementUse statement(mount.Prepare("SELECT version FROM db_versions WHERE db_id = ?1"));
  statement->Bind(1, dbOid - kDatabaseOidBase);
  return statement->Step() ? statement->Integer(0) : 0;
}

// In a write's transaction: the database's version moves on and its stored orders go.
void MarkChanged(Mount& mount, CEOID dbOid) {
  // Has to run before the commit. The new version and the change itself then become visible
  // together, and a reader cannot pair old records with the new version.
  const std::int64_t id = dbOid - kDatabaseOidBase;
  {
    // The first write inserts version 1, the second makes it 2. A database without a row counts as
    // version 0.
    StatementUse statement(
        mount.Prepare("INSERT INTO db_versions(db_id, version) VALUES (?1, 1)"
                      " ON CONFLICT(db_id) DO UPDATE SET version = version + 1"));
    statement->Bind(1, id).Run();
  }
  StatementUse statement(mount.Prepare("DELETE FROM sort_orders WHERE db_id = ?1"));
  statement->Bind(1, id).Run();
}

std::optional<Order> LoadOrder(Mount& mount, CEOID dbOid, const SORTORDERSPECEX& sort, std::int64_t version) {
  StatementUse statement(
      mount.Prepare("SELECT entries FROM sort_orders WHERE db_id = ?1 AND spec = ?2 AND version = ?3"));
  statement->Bind(1, dbOid - kDatabaseOidBase).BindBlob(2, SortKey(sort)).Bind(3, version);
  // A row of an older version does not match, so an order stored before the last write is not
  // used.
  if (!statement->Step()) return std::nullopt;
  return DecodeOrder(statement->Blob(0), sort);
}

// Stores an order built at `version` while the database is still there; the
// most recently stored orders of a database are kept. It never waits for
// another writer: a volume being written, or full, leaves the order unstored.
void StoreOrder(Mount& mount, CEOID dbOid, const SORTORDERSPECEX& sort, std::int64_t version, const Order& order) {
  constexpr std::int64_t kStoredOrders = 16;
  const std::int64_t id = dbOid - kDatabaseOidBase;
  try {
    // The plain SQLite transaction is used instead of Transaction, which would count a local
    // write. Storing an order changes no record, and handles on this mount need not check their
    // orders because of it.
    sqlite::WriteTransaction transaction(mount.connection, sqlite::WriteTransaction::IfFree{});
    // The order was built before this lock was held, so a writer may have come in between. Inside
    // the transaction the version can no longer move, and an outdated order is left out by
    // returning without a commit.
    if (!DatabaseExists(mount, dbOid) || DatabaseVersion(mount, dbOid) != version) return;
    {
      StatementUse statement(
          mount.Prepare("INSERT OR REPLACE INTO sort_orders(db_id, spec, version, entries) VALUES (?1, ?2, ?3, ?4)"));
      statement->Bind(1, id).BindBlob(2, SortKey(sort)).Bind(3, version).BindBlob(4, EncodeOrder(order)).Run();
    }
    {
      // A replaced row gets a new, higher rowid, so the highest rowids are the latest stored. The
      // seventeenth sort order of a database pushes out the one stored longest ago.
      StatementUse statement(
          mount.Prepare("DELETE FROM sort_orders WHERE db_id = ?1 AND rowid NOT IN"
                        " (SELECT rowid FROM sort_orders WHERE db_id = ?1 ORDER BY rowid DESC LIMIT ?2)"));
      statement->Bind(1, id).Bind(2, kStoredOrders).Run();
    }
    // SQLite errors from this block are swallowed. The caller has its order already, and the
    // volume lacks nothing that cannot be built again.
    transaction.Commit();
  } catch (const sqlite::Error&) {
  }
}

// The handle's order at database version `version`: from the mount's cache
// when kept there at that version, else from the volume's stored orders, else
// built (and stored when `mayStore`: not inside a read transaction). The
// least recently used of too many cached orders is dropped.
std::shared_ptr<const Order> OrderAt(Access& access, Mount& mount, const Handle& handle, std::int64_t version,
                                     bool mayStore) {
  constexpr std::size_t kCachedOrders = 4;
  // Creates an empty slot when the order is new to the cache. If loading then throws, the slot
  // stays without an order, and the null test below makes the next call load it.
  CachedOrder& cached = mount.orders[OrderKey(handle.dbOid, handle.sort)];
  // Stamped before the eviction below, so the slot in use has the highest number and is not the
  // one dropped.
  cached.lastUse = ++mount.orderUses;
  if (!cached.order || cached.version != version) {
    std::optional<Order> order;
    if (handle.sort) order = LoadOrder(mount, handle.dbOid, *handle.sort, version);
    if (!order) {
      order = BuildOrder(mount, handle.dbOid, handle.sort);
      // Counts orders that had to be sorted; those found in the cache or read from the volume do
      // not come here.
      if (handle.sort && access.Recording()) ++access.test().sortedOrders;
      if (handle.sort && mayStore) StoreOrder(mount, handle.dbOid, *handle.sort, version, *order);
    }
    cached.order = std::make_shared<const Order>(std::move(*order));
    cached.version = version;
  }
  std::shared_ptr<const Order> order = cached.order;
  // A call adds at most one slot, so erasing one is enough. With a fifth order, the least recently
  // used of the other four goes.
  if (mount.orders.size() > kCachedOrders) {
    mount.orders.erase(std::min_element(mount.orders.begin(), mount.orders.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    }));
  }
  return order;
}

// Brings a database handle's order up to date when its database was written
// since (a write to another database of the volume leaves it as it is).
void Refresh(Access& access, Mount& mount, Handle& handle, bool mayStore = true) {
  const Version volumeVersion = mount.CurrentVersion();
  if (handle.built && volumeVersion == handle.version) return;
  const std::int64_t version = DatabaseVersion(mount, handle.dbOid);
  // Noted even if the database turns out unchanged, so the next call stops at the first check. It
  // was read before the database's version: a write between the two leaves the older value here
  // and causes another check later.
  handle.version = volumeVersion;
  if (handle.built && version == handle.databaseVersion) return;
  std::shared_ptr<const Order> newOrder = OrderAt(access, mount, handle, version, mayStore);
  const Order& order = *newOrder;
  // Keep the position on the same record, or on the first later one that is
  // still there; past the end, just after the last old record still there.
  std::size_t position = 0;
  if (handle.built) {
    // Maps oids to places in the new order, so finding a survivor takes one lookup for each old
    // record instead of a search.
    std::unordered_map<CEOID, std::size_t> index;
    for (std::size_t i = 0; i < order.size(); ++i) index.emplace(order[i].oid, i);
    bool placed = false;
    // Say the old order is 10, 20, 30 with the position on 20, and 20 is deleted. The walk starts
    // at 20, does not find it, and takes 30, which is at 1 in the new order.
    for (std::size_t i = handle.position; i < handle.order->size() && !placed; ++i) {
      auto found = index.find((*handle.order)[i].oid);
      if (found != index.end()) {
        position = found->second;
        placed = true;
      }
    }
    // Reached without a place when nothing at or after the position survived. A handle past the
    // end of 10, 20, 30 finds 30 at 2 and gets position 3, so a record added behind it is the next
    // one read.
    for (std::size_t i = std::min(handle.position, handle.order->size()); i > 0 && !placed; --i) {
      auto found = index.find((*handle.order)[i - 1].oid);
      if (found != index.end()) {
        position = found->second + 1;
        placed = true;
      }
    }
  }
  handle.order = std::move(newOrder);
  handle.position = position;
  handle.current = position < handle.order->size() ? (*handle.order)[position].oid : 0;
  handle.built = true;
  handle.databaseVersion = version;
}

// Position and current record change together here, as current has to name the record at the
// position or be 0 past the end.
void MoveTo(Handle& handle, std::size_t position) {
  handle.position = position;
  handle.current = position < handle.order->size() ? (*handle.order)[position].oid : 0;
}

bool EqualOnKeys(const Entry& entry, const std::vector<Key>& keys) {
  // The keys may cover just the first sort properties; the rest are not compared. A record lacking
  // one of these properties does not match.
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (!entry.keys[k].present || Compare(entry.keys[k], keys[k]) != 0) return false;
  return true;
}

// The first record of the handle's order equal on `keys`: the order is sorted
// on them, so the search halves it.
std::optional<std::size_t> FirstEqual(const Handle& handle, const std::vector<Key>& keys) {
  // Halving needs the records before the match to be exactly those that compare as less. That
  // holds because SeekKeys has made sure that the keys are the leading sort properties in
  // sequence.
  auto first = std::partition_point(handle.order->begin(), handle.order->end(), [&](const Entry& entry) {
    return CompareEntries(entry.keys, keys, *handle.sort, keys.size()) < 0;
  });
  // The record found is the first that is not less. If it is not equal either, no later one is.
  if (first == handle.order->end() || !EqualOnKeys(*first, keys)) return std::nullopt;
  return static_cast<std::size_t>(first - handle.order->begin());
}

// The keys of a value seek's `values` (ERROR_INVALID_PARAMETER set when they
// do not match the handle's first sort properties).
std::optional<std::vector<Key>> SeekKeys(const Handle& handle, std::span<const CEPROPVAL> values) {
  if (!handle.sort || values.empty() || values.size() > handle.sort->wNumProps) {
    SetError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  std::vector<Key> keys;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // With a sort on A then B, a seek may give A, or A and B, but not B alone. The type is part of
    // the id, so the same index with another type is refused too.
    if (values[k].propid != handle.sort->rgPropID[k]) {
      SetError(ERROR_INVALID_PARAMETER);
      return std::nullopt;
    }
    keys.push_back(KeyOf(values[k]));
  }
  return keys;
}

std::optional<CEOID> RecordDatabase(Mount& mount, CEOID oid) {
  StatementUse statement(mount.Prepare("SELECT db_id FROM records WHERE oid = ?1"));
  statement->Bind(1, oid);
  if (!statement->Step()) return std::nullopt;
  // Returned with the base added, so that it compares directly with a handle's database. A record
  // that does not exist gives nothing, which differs from each database oid.
  return kDatabaseOidBase + static_cast<CEOID>(statement->Integer(0));
}

// --- The calls, under the lock -------------------------------------------------

BOOL Mount_(Access& access, CEGUID* volume, const char16_t* devicePath, DWORD creation) {
  // The allowed creation modes are the consecutive Win32 values from CREATE_NEW to OPEN_ALWAYS;
  // TRUNCATE_EXISTING lies beyond them and is refused.
  if (!volume || !devicePath || creation < CREATE_NEW || creation > OPEN_ALWAYS) {
    SetError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto file = device::MapPath(devicePath);
  if (!file || std::u16string_view(devicePath).empty()) {
    SetError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Failures leave here as exceptions. The number, the table entry and the caller's id come after
  // it, so a failed mount changes none of them.
  auto mount = OpenVolume(*file, creation);
  DWORD id = access.kept().nextMount++;
  access.kept().mounts.emplace(id, std::move(mount));
  *volume = CEGUID{id, kGuidMark, 0, 0};
  SetError(ERROR_SUCCESS);
  return true;
}

BOOL Unmount_(Access& access, const CEGUID& volume) {
  if (!FindMount(access, volume)) {
    SetError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Closes the connection and drops its cached orders. Handles opened on the mount remain, and
  // database calls on them fail with ERROR_INVALID_HANDLE.
  access.kept().mounts.erase(volume.Data1);
  SetError(ERROR_SUCCESS);
  return true;
}

CEOID CreateDatabase_(Access& access, const CEGUID& volume, const CEDBASEINFOEX& info) {
  Mount* mount = FindMount(access, volume);
  if (!mount || !(info.dwFlags & CEDB_VALIDNAME) || !ValidName(info.szDbaseName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<SORTORDERSPECEX> sorts;
  // The sort orders are kept to be reported by CeGetDBInformationByHandle. They do not arrange
  // what a handle reads: Open_ takes its own sort order.
  if (info.dwFlags & CEDB_VALIDSORTSPEC) {
    for (const auto& sort : info.rgSortSpecs)
      if (!ValidSortOrder(sort)) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
      }
    sorts = info.rgSortSpecs;
  }
  // Begun before the name is looked up, so no other writer can create the same name between the
  // check and the insert. The early return rolls it back.
  Transaction transaction(*mount);
  if (DatabaseByName(*mount, info.szDbaseName)) {
    SetError(ERROR_ALREADY_EXISTS);
    return 0;
  }
  auto encoded = EncodeSortOrders(sorts);
  {
    StatementUse statement(mount->Prepare("INSERT INTO dbs(name, key, type, sortspecs) VALUES (?1, ?2, ?3, ?4)"));
    statement->Bind(1, std::u16string_view(info.szDbaseName))
        .Bind(2, std::u16string_view(text::ToLower(info.szDbaseName)))
        .Bind(3, (info.dwFlags & CEDB_VALIDTYPE) ? info.dwDbaseType : 0)
        .BindBlob(4, encoded);
    statement->Run();
  }
  // Read right after the insert, as another insert on this connection would replace the value.
  CEOID oid = kDatabaseOidBase + static_cast<CEOID>(mount->connection.LastInsertRowId());
  transaction.Commit();
  SetError(ERROR_SUCCESS);
  return oid;
}

BOOL DeleteDatabase_(Access& access, const CEGUID& volume, CEOID dbOid) {
  Mount* mount = FindMount(access, volume);
  if (!mount) {
    SetError(ERROR_INVALID_PARAMETER);
    return false;
  }
  Transaction transaction(*mount);
  if (!DatabaseExists(*mount, dbOid)) {
    SetError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::int64_t id = dbOid - kDatabaseOidBase;
  {
    // The properties go first, because they are found through the records that the next step
    // deletes.
    StatementUse statement(mount->Prepare("DELETE FROM props WHERE oid IN (SELECT oid FROM records WHERE db_id = ?1)"));
    statement->Bind(1, id).Run();
  }
  {
    StatementUse statement(mount->Prepare("DELETE FROM records WHERE db_id = ?1"));
    statement->Bind(1, id).Run();
  }
  {
    StatementUse statement(mount->Prepare("DELETE FROM dbs WHERE id = ?1"));
    statement->Bind(1, id).Run();
  }
  {
    // With the version row gone, a handle still open on the database reads version 0, and its
    // order comes out empty. No notification is collected for the records.
    StatementUse statement(mount->Prepare("DELETE FROM db_versions WHERE db_id = ?1"));
    statement->Bind(1, id).Run();
  }
  {
    StatementUse statement(mount->Prepare("DELETE FROM sort_orders WHERE db_id = ?1"));
    statement->Bind(1, id).Run();
  }
  transaction.Commit();
  SetError(ERROR_SUCCESS);
  return true;
}

HANDLE Open_(Access& access, HANDLE session, const CEGUID& volume, CEOID* oid, const char16_t* name,
             const SORTORDERSPECEX* sort, DWORD flags, const CENOTIFYREQUEST* notify) {
  Mount* mount = FindMount(access, volume);
  bool sessionOk = true;
  // A session is optional: null and INVALID_HANDLE_VALUE both mean none. One that is given has to
  // belong to the volume being opened.
  if (session && session != INVALID_HANDLE_VALUE) {
    Handle* s = FindHandle(access, session, false);
    sessionOk = s && s->mountId == volume.Data1;
  }
  // A nonzero oid takes precedence over the name. With 0 the name is used, and the oid found is
  // written back for the caller.
  bool byOid = oid && *oid != 0;
  if (!mount || !sessionOk || (!byOid && !name) || (sort && !ValidSortOrder(*sort))) {
    SetError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<CEOID> dbOid;
  if (byOid) {
    if (DatabaseExists(*mount, *oid)) dbOid = *oid;
  } else {
    dbOid = DatabaseByName(*mount, name);
  }
  if (!dbOid) {
    SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (oid) *oid = *dbOid;
  Handle handle;
  handle.isDatabase = true;
  handle.mountId = volume.Data1;
  handle.dbOid = *dbOid;
  if (sort) handle.sort = *sort;
  handle.flags = flags;
  if (notify && notify->callback) {
    handle.target = std::make_shared<Target>();
    handle.target->request = *notify;
  }
  // The order is loaded now, with the position on the first record. If that throws, the handle was
  // not registered and nothing stays behind.
  Refresh(access, *mount, handle);
  SetError(ERROR_SUCCESS);
  return NewHandle(access, std::move(handle));
}

CEOID Write_(Access& access, HANDLE database, CEOID oid, std::span<const CEPROPVAL> values,
             std::vector<Pending>* pending) {
  auto [handle, mount] = DatabaseOf(access, database);
  if (!handle) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The values are checked before the transaction starts, so a wrong type is refused with nothing
  // written. Entries that delete a property are checked as well.
  for (const auto& value : values)
    if (!KnownType(TypeFromPropId(value.propid))) {
      SetError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  Transaction transaction(*mount);
  if (!DatabaseExists(*mount, handle->dbOid)) {
    SetError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Oid 0 asks for a new record. Another oid has to name a record of this handle's database; one
  // of a different database is reported as not found.
  bool created = oid == 0;
  if (created) {
    StatementUse statement(mount->Prepare("INSERT INTO records(db_id) VALUES (?1)"));
    statement->Bind(1, handle->dbOid - kDatabaseOidBase).Run();
    oid = static_cast<CEOID>(mount->connection.LastInsertRowId());
  } else if (RecordDatabase(*mount, oid) != handle->dbOid) {
    SetError(ERROR_NOT_FOUND);
    return 0;
  }
  for (const auto& value : values) {
    // Entries are applied in sequence, so the last one for a property wins. Deleting a property
    // that the record lacks does nothing, and properties not named keep their values.
    if (value.wFlags & CEDB_PROPDELETE) {
      StatementUse statement(mount->Prepare("DELETE FROM props WHERE oid = ?1 AND propid = ?2"));
      statement->Bind(1, oid).Bind(2, value.propid).Run();
      continue;
    }
    StatementUse statement(mount->Prepare(
        "INSERT OR REPLACE INTO props(oid, propid, type, ival, sval, bval) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    statement->Bind(1, oid).Bind(2, value.propid);
    BindValue(*statement, 3, value);
    statement->Run();
  }
  MarkChanged(*mount, handle->dbOid);
  transaction.Commit();
  // Comes after the commit, so a change that failed to commit is not announced. The writer's own
  // order is not touched here; its next seek or read brings it up to date.
  Collect(access, pending, mount->key, handle->dbOid, oid, created ? DB_CEOID_CREATED : DB_CEOID_CHANGED);
  SetError(ERROR_SUCCESS);
  return oid;
}

CEOID Seek_(Access& access, HANDLE database, DWORD seekType, DWORD value, std::span<const CEPROPVAL> values,
            DWORD* index) {
  auto [handle, mount] = DatabaseOf(access, database);
  if (!handle) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Done before the size is taken, since the seeks below work with places in the current order.
  Refresh(access, *mount, *handle);
  const std::size_t size = handle->order->size();
  std::optional<std::size_t> found;
  switch (seekType) {
    case CEDB_SEEK_CEOID:
      for (std::size_t i = 0; i < size; ++i)
        if ((*handle->order)[i].oid == value) found = i;
      break;
    case CEDB_SEEK_BEGINNING:
      if (value < size) found = value;
      break;
    case CEDB_SEEK_END: {
      // The distance is signed, and its sign is dropped: 0 is the last record, and 1 and -1 both
      // mean the one before it. In five records -1 gives 5 - 1 - 1 = 3. Widening to 64 bits first
      // keeps the negation of the lowest LONG from overflowing.
      std::int64_t back = static_cast<LONG>(value);
      if (back < 0) back = -back;
      if (static_cast<std::uint64_t>(back) < size) found = size - 1 - static_cast<std::size_t>(back);
      break;
    }
    case CEDB_SEEK_CURRENT: {
      // A value of 0xFFFFFFFF is -1 here, so from position 3 it leads to 2. From past the end the
      // same step leads to the last record.
      std::int64_t target = static_cast<std::int64_t>(handle->position) + static_cast<LONG>(value);
      if (target >= 0 && static_cast<std::uint64_t>(target) < size) found = static_cast<std::size_t>(target);
      break;
    }
    case CEDB_SEEK_VALUEFIRSTEQUAL:
    case CEDB_SEEK_VALUENEXTEQUAL: {
      const auto keys = SeekKeys(*handle, values);
      // SeekKeys has set the last error already.
      if (!keys) return 0;
      if (seekType == CEDB_SEEK_VALUEFIRSTEQUAL) {
        found = FirstEqual(*handle, *keys);
      } else {
        // Looking one record ahead is enough, because equal records lie next to each other in the
        // sorted order. The current record is not tested, so the caller is expected to stand on a
        // match from an earlier seek.
        std::size_t next = handle->position + 1;
        if (handle->position < size && next < size && EqualOnKeys((*handle->order)[next], *keys)) found = next;
      }
      break;
    }
    default: SetError(ERROR_INVALID_PARAMETER); return 0;
  }
  // A seek that finds nothing leaves the position where it was.
  if (!found) {
    SetError(ERROR_SEEK);
    return 0;
  }
  MoveTo(*handle, *found);
  if (index) *index = static_cast<DWORD>(*found);
  SetError(ERROR_SUCCESS);
  return handle->current;
}

// Makes `values` ready for a record's values for `propIds`: each flagged
// missing until found (none when every property is asked for).
void StartValues(std::span<const CEPROPID> propIds, std::vector<CEPROPVAL>& values) {
  values.resize(propIds.size());
  for (std::size_t i = 0; i < propIds.size(); ++i) {
    // Reset one by one, as the caller's vector may still hold values from an earlier record.
    values[i] = CEPROPVAL{};
    values[i].propid = propIds[i];
    values[i].wFlags = CEDB_PROPNOTFOUND;
  }
}

// Takes the property of a row (propid, ival, sval, bval from column `first`)
// into `values` when it is asked for, or always with `propIds` empty (the
// rows come in ascending id order).
void TakeValue(const Statement& statement, int first, std::span<const CEPROPID> propIds,
               std::vector<CEPROPVAL>& values) {
  const auto propid = static_cast<CEPROPID>(statement.Integer(first));
  if (propIds.empty()) {
    values.push_back(ReadValue(statement, propid, first + 1));
    return;
  }
  // Goes on after a match, so a property asked for twice is filled in twice. The value read
  // replaces the whole entry, the missing flag included.
  for (std::size_t i = 0; i < propIds.size(); ++i) {
    if (propIds[i] == propid) values[i] = ReadValue(statement, propid, first + 1);
  }
}

// The values of record `oid` for `propIds` (every property when empty), in
// the requested order, a missing one flagged CEDB_PROPNOTFOUND.
void ReadRecord(Mount& mount, CEOID oid, std::span<const CEPROPID> propIds, std::vector<CEPROPVAL>& values) {
  StartValues(propIds, values);
  StatementUse statement(mount.Prepare("SELECT propid, ival, sval, bval FROM props WHERE oid = ?1 ORDER BY propid"));
  statement->Bind(1, oid);
  while (statement->Step()) TakeValue(*statement, 0, propIds, values);
}

// Every property of a record, in ascending id order.
std::vector<CEPROPVAL> ReadAll(Mount& mount, CEOID oid) {
  std::vector<CEPROPVAL> values;
  ReadRecord(mount, oid, {}, values);
  return values;
}

// Reads the values of `records` (their oids set) for `propIds`. Records in
// ascending oid order lying close together (as in creation order) are read
// in one pass over their oid range; others one by one.
void ReadRecords(Mount& mount, std::span<const CEPROPID> propIds, std::vector<CERECORD>& records) {
  constexpr std::size_t kRunFrom = 8;  // fewer records are read one by one
  constexpr std::size_t kSpread = 2;   // oids per record the range may span
  // The size test comes first so that front and back exist, and the sort test before the
  // subtraction so that it cannot wrap. Ten records from oid 100 to 119 span 19, less than 20, and
  // are read in one pass; from 100 to 120 they are read one by one.
  const bool run = records.size() >= kRunFrom &&
                   std::is_sorted(records.begin(), records.end(),
                                  [](const CERECORD& a, const CERECORD& b) { return a.oid < b.oid; }) &&
                   records.back().oid - records.front().oid < kSpread * records.size();
  if (!run) {
    for (CERECORD& record : records) ReadRecord(mount, record.oid, propIds, record.values);
    return;
  }
  for (CERECORD& record : records) StartValues(propIds, record.values);
  StatementUse statement(mount.Prepare(
      "SELECT oid, propid, ival, sval, bval FROM props WHERE oid BETWEEN ?1 AND ?2 ORDER BY oid, propid"));
  statement->Bind(1, records.front().oid).Bind(2, records.back().oid);
  std::size_t at = 0;
  while (statement->Step()) {
    const auto oid = static_cast<CEOID>(statement->Integer(0));
    while (records[at].oid < oid) ++at;  // the last record's oid ends the range
    // The range can hold oids that were not asked for, such as records of other databases. Their
    // rows are passed over.
    if (records[at].oid == oid) TakeValue(*statement, 1, propIds, records[at].values);
  }
}

CEOID Read_(Access& access, HANDLE database, std::span<const CEPROPID> propIds, std::vector<CEPROPVAL>& values) {
  auto [handle, mount] = DatabaseOf(access, database);
  if (!handle) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Refresh(access, *mount, *handle);
  // Covers an empty database and a handle that has read its last record.
  if (handle->position >= handle->order->size()) {
    SetError(ERROR_NO_MORE_ITEMS);
    return 0;
  }
  CEOID oid = handle->current;
  ReadRecord(*mount, oid, propIds, values);
  // Moved after the values were read, so a read that throws can be repeated on the same record.
  // After the last record the position equals the size, and the next read reports the end.
  if (handle->flags & CEDB_AUTOINCREMENT) MoveTo(*handle, handle->position + 1);
  SetError(ERROR_SUCCESS);
  return oid;
}

DWORD ReadBatch_(Access& access, HANDLE database, std::span<const CEPROPID> propIds, DWORD maxRecords,
                 std::vector<CERECORD>& records, std::span<const CEPROPVAL> equal) {
  auto [handle, mount] = DatabaseOf(access, database);
  if (!handle) {
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::optional<std::vector<Key>> keys;
  // SeekKeys sets the error when the values do not fit the sort order. Without values, keys stays
  // empty and the batch is not filtered.
  if (!equal.empty() && !(keys = SeekKeys(*handle, equal))) return 0;
  // Brought up to date (and a new order stored) before the snapshot, which
  // may not write; again inside it, which costs nothing unless a write came
  // in between, so that the order and the records read are of one moment.
  Refresh(access, *mount, *handle);
  sqlite::ReadTransaction snapshot(mount->connection);
  // Storing a new order would need a write inside the read transaction, hence the false.
  Refresh(access, *mount, *handle, false);
  std::vector<CERECORD> read;  // appended only once all are read
  std::size_t position = handle->position;
  for (; read.size() < maxRecords && position < handle->order->size(); ++position) {
    const Entry& entry = (*handle->order)[position];
    // Stops at the first record that does not match and leaves the position there. The batch does
    // not search for the first match; a seek has to put the handle on it beforehand.
    if (keys && !EqualOnKeys(entry, *keys)) break;
    read.emplace_back().oid = entry.oid;
  }
  ReadRecords(*mount, propIds, read);
  // The position moves whether or not the handle has CEDB_AUTOINCREMENT. With five records,
  // position 3 and a limit of 10, two are returned and the position becomes 5; the next batch is
  // empty.
  MoveTo(*handle, position);
  const auto count = static_cast<DWORD>(read.size());
  records.insert(records.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  // A short batch is still a success. Zero records is reported as the end, also when the record at
  // the position does not match or the limit was 0.
  SetError(count == 0 ? ERROR_NO_MORE_ITEMS : ERROR_SUCCESS);
  return count;
}

BOOL DeleteRecord_(Access& access, HANDLE database, CEOID oid, std::vector<Pending>* pending) {
  auto [handle, mount] = DatabaseOf(access, database);
  if (!handle) {
    SetError(ERROR_INVALID_HANDLE);
    return false;
  }
  Transaction transaction(*mount);
  // A record of another database is refused like one that does not exist, so a handle can delete
  // only from its own database.
  if (oid == 0 || RecordDatabase(*mount, oid) != handle->dbOid) {
    SetError(ERROR_NOT_FOUND);
    return false;
  }
  {
    StatementUse statement(mount->Prepare("DELETE FROM props WHERE oid = ?1"));
    statement->Bind(1, oid).Run();
  }
  {
    StatementUse statement(mount->Prepare("DELETE FROM records WHERE oid = ?1"));
    statement->Bind(1, oid).Run();
  }
  MarkChanged(*mount, handle->dbOid);
  transaction.Commit();
  Collect(access, pending, mount->key, handle->dbOid, oid, DB_CEOID_RECORD_DELETED);
  SetError(ERROR_SUCCESS);
  return true;
}

// Runs `body` under the lock as production call `call`: counted, failed by
// plan, SQLite failures turned into the last error, notifications delivered
// after the lock is released.
template <typename Result, typename Body>
Result Run(Call call, Result failed, Body body) {
  std::vector<Pending> pending;
  Result result = failed;
  {
    Access access = TheState().Lock();
    // A planned failure returns before the body runs, so the volume and the caller's output stay
    // untouched.
    if (PlannedFailure(access, call)) return failed;
    try {
      result = body(access, pending);
    } catch (const Failure& failure) {
      // Failure is itself a std::exception, so its handler has to come first; otherwise its code
      // would be lost to the general one.
      SetError(failure.code);
      return failed;
    } catch (const std::exception&) {
      // Takes in the SQLite errors that nothing below has translated.
      SetError(ERROR_WRITE_FAULT);
      return failed;
    }
  }
  // Reached after the block above has released the lock; with the lock still held, a callback on
  // this thread could not make edb calls.
  Deliver(pending);
  return result;
}

// The same for the test face: no count, no plan, no notifications.
template <typename Body>
auto Quietly(Body body) {
  Access access = TheState().Lock();
  // Exceptions pass through to the test instead of becoming a last error.
  return body(access);
}

}  // namespace

DWORD GetLastError() { return lastError; }

CEPROPVAL MakeI2(WORD index, std::int16_t value) {
  CEPROPVAL v;
  // As in the other Make functions, the type goes into the property id, and that type later
  // decides which member of val is read. The two lines have to agree.
  v.propid = PropId(index, CEVT_I2);
  v.val.iVal = value;
  return v;
}
CEPROPVAL MakeUI2(WORD index, std::uint16_t value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_UI2);
  v.val.uiVal = value;
  return v;
}
CEPROPVAL MakeI4(WORD index, std::int32_t value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_I4);
  v.val.lVal = value;
  return v;
}
CEPROPVAL MakeUI4(WORD index, std::uint32_t value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_UI4);
  v.val.ulVal = value;
  return v;
}
CEPROPVAL MakeFileTime(WORD index, FILETIME value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_FILETIME);
  v.val.filetime = value;
  return v;
}
CEPROPVAL MakeText(WORD index, std::u16string value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_LPWSTR);
  v.val.lpwstr = std::move(value);
  return v;
}
CEPROPVAL MakeBlob(WORD index, std::vector<BYTE> value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_BLOB);
  v.val.blob = std::move(value);
  return v;
}
CEPROPVAL MakeBool(WORD index, bool value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_BOOL);
  v.val.boolVal = value;
  return v;
}
CEPROPVAL MakeR8(WORD index, double value) {
  CEPROPVAL v;
  v.propid = PropId(index, CEVT_R8);
  v.val.dblVal = value;
  return v;
}

SORTORDERSPECEX MakeSortOrder(std::initializer_list<std::pair<CEPROPID, DWORD>> properties, WORD keyFlags) {
  SORTORDERSPECEX sort;
  sort.wKeyFlags = keyFlags;
  for (const auto& [id, flags] : properties) {
    // Properties beyond the limit are dropped without an error. The count doubles as the next free
    // index.
    if (sort.wNumProps == CEDB_MAXSORTPROP) break;
    sort.rgPropID[sort.wNumProps] = id;
    sort.rgdwFlags[sort.wNumProps] = flags;
    ++sort.wNumProps;
  }
  return sort;
}

BOOL CeMountDBVolEx(CEGUID* volume, const char16_t* devicePath, const CEVOLUMEOPTIONS*, DWORD creation) {
  // The volume options are accepted but not used.
  return Run(Call::kMount, false,
             [&](Access& access, std::vector<Pending>&) { return Mount_(access, volume, devicePath, creation); });
}

BOOL CeUnmountDBVol(const CEGUID& volume) {
  return Run(Call::kUnmount, false, [&](Access& access, std::vector<Pending>&) { return Unmount_(access, volume); });
}

HANDLE CeCreateSession(const CEGUID& volume) {
  return Run(Call::kCreateSession, INVALID_HANDLE_VALUE, [&](Access& access, std::vector<Pending>&) {
    if (!FindMount(access, volume)) {
      SetError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    // A session holds nothing but its mount. Open_ uses it to check that it belongs to the same
    // volume.
    Handle session;
    session.mountId = volume.Data1;
    SetError(ERROR_SUCCESS);
    return NewHandle(access, std::move(session));
  });
}

CEOID CeCreateDatabaseWithProps(const CEGUID& volume, const CEDBASEINFOEX& info, std::span<const CEPROPSPEC>) {
  return Run(Call::kCreateDatabase, CEOID{0},
             [&](Access& access, std::vector<Pending>&) { return CreateDatabase_(access, volume, info); });
}

BOOL CeDeleteDatabaseEx(const CEGUID& volume, CEOID database) {
  return Run(Call::kDeleteDatabase, false,
             [&](Access& access, std::vector<Pending>&) { return DeleteDatabase_(access, volume, database); });
}

HANDLE CeOpenDatabaseInSession(HANDLE session, const CEGUID& volume, CEOID* oid, const char16_t* name,
                               const SORTORDERSPECEX* sort, DWORD flags, const CENOTIFYREQUEST* notify) {
  return Run(Call::kOpenDatabase, INVALID_HANDLE_VALUE, [&](Access& access, std::vector<Pending>&) {
    return Open_(access, session, volume, oid, name, sort, flags, notify);
  });
}

BOOL CeGetDBInformationByHandle(HANDLE database, BY_HANDLE_DB_INFORMATION* information) {
  return Run(Call::kInformation, false, [&](Access& access, std::vector<Pending>&) {
    auto [handle, mount] = DatabaseOf(access, database);
    if (!handle || !information) {
      // A bad handle is reported ahead of a null result pointer.
      SetError(handle ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
      return false;
    }
    StatementUse statement(mount->Prepare(
        "SELECT name, type, sortspecs, (SELECT count(*) FROM records WHERE db_id = dbs.id) FROM dbs WHERE id = ?1"));
    statement->Bind(1, handle->dbOid - kDatabaseOidBase);
    if (!statement->Step()) {
      SetError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    // Filled in locally and handed over at the end, so the caller's structure is unchanged if
    // reading throws.
    BY_HANDLE_DB_INFORMATION info;
    info.guidVol = CEGUID{handle->mountId, kGuidMark, 0, 0};
    info.oidDbase = handle->dbOid;
    info.infDatabase.dwFlags = CEDB_VALIDNAME | CEDB_VALIDTYPE | CEDB_VALIDSORTSPEC;
    info.infDatabase.szDbaseName = statement->Text(0);
    info.infDatabase.dwDbaseType = static_cast<DWORD>(statement->Integer(1));
    info.infDatabase.rgSortSpecs = DecodeSortOrders(statement->Blob(2));
    std::int64_t count = statement->Integer(3);
    info.infDatabase.dwNumRecords = static_cast<DWORD>(count);
    // The older 16-bit count stops at its maximum: 70000 records are reported as 65535 here and as
    // 70000 in dwNumRecords.
    info.infDatabase.wNumRecords = static_cast<WORD>(std::min<std::int64_t>(count, 0xFFFF));
    *information = std::move(info);
    SetError(ERROR_SUCCESS);
    return true;
  });
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<Target> target;
  {
    // Closing does not go through Run, so it is not counted and no failure plan applies to it.
    Access access = TheState().Lock();
    auto found = access.kept().handles.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == access.kept().handles.end()) {
      SetError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Taken before the erase, which destroys the handle and its own reference to the target.
    target = found->second.target;
    access.kept().handles.erase(found);
  }
  if (target) {
    // Locked after the state lock is released. A callback in progress holds this lock and may be
    // waiting for the state lock; holding both here could leave the two threads waiting for each
    // other.
    std::lock_guard<std::recursive_mutex> guard(target->delivery);
    target->closed = true;
  }
  SetError(ERROR_SUCCESS);
  return true;
}

CEOID CeSeekDatabaseEx(HANDLE database, DWORD seekType, DWORD value, std::span<const CEPROPVAL> values, DWORD* index) {
  return Run(Call::kSeek, CEOID{0}, [&](Access& access, std::vector<Pending>&) {
    return Seek_(access, database, seekType, value, values, index);
  });
}

CEOID CeReadRecordPropsEx(HANDLE database, DWORD, std::span<const CEPROPID> propIds, std::vector<CEPROPVAL>& values) {
  return Run(Call::kRead, CEOID{0},
             [&](Access& access, std::vector<Pending>&) { return Read_(access, database, propIds, values); });
}

DWORD CeReadRecordBatch(HANDLE database, DWORD, std::span<const CEPROPID> propIds, DWORD maxRecords,
                        std::vector<CERECORD>& records, std::span<const CEPROPVAL> equal) {
  return Run(Call::kReadBatch, DWORD{0}, [&](Access& access, std::vector<Pending>&) {
    return ReadBatch_(access, database, propIds, maxRecords, records, equal);
  });
}

CEOID CeWriteRecordProps(HANDLE database, CEOID oid, std::span<const CEPROPVAL> values) {
  return Run(Call::kWrite, CEOID{0}, [&](Access& access, std::vector<Pending>& pending) {
    return Write_(access, database, oid, values, &pending);
  });
}

BOOL CeDeleteRecord(HANDLE database, CEOID oid) {
  return Run(Call::kDeleteRecord, false, [&](Access& access, std::vector<Pending>& pending) {
    return DeleteRecord_(access, database, oid, &pending);
  });
}

// --- Test face -------------------------------------------------------------------

namespace testing {

TestControl::TestControl() { TheState().StartRecording(); }
TestControl::~TestControl() { TheState().Reset(); }

void TestControl::FailNth(Call call, int n, DWORD error) {
  Access access = TheState().Lock();
  Plan& plan = access.test().plans[static_cast<std::size_t>(call)];
  plan.plan.FailNth(n);
  plan.error = error;
}

void TestControl::FailEvery(Call call, bool fail, DWORD error) {
  Access access = TheState().Lock();
  // FailNth and FailEvery share one plan for each call, so the error given last holds for both.
  Plan& plan = access.test().plans[static_cast<std::size_t>(call)];
  plan.plan.FailEvery(fail);
  plan.error = error;
}

int TestControl::CallCount(Call call) const {
  Access access = TheState().Lock();
  return access.test().plans[static_cast<std::size_t>(call)].calls;
}

int TestControl::SortedOrders() const {
  Access access = TheState().Lock();
  return access.test().sortedOrders;
}

int TestControl::OpenMounts() const {
  Access access = TheState().Lock();
  return static_cast<int>(access.kept().mounts.size());
}

int TestControl::OpenHandles() const {
  Access access = TheState().Lock();
  return static_cast<int>(access.kept().handles.size());
}

std::filesystem::path TestControl::VolumeFile(std::u16string_view devicePath) {
  return device::MapPath(devicePath).value_or(std::filesystem::path());
}

namespace {

// A private mount of the volume for the test face, unmounted at the end.
class QuietMount {
 public:
  QuietMount(Access& access, std::u16string_view devicePath, DWORD creation) : access_(access) {
    std::u16string path(devicePath);
    try {
      // Called without Run, so it is not counted and does not meet a failure plan, but its
      // exceptions have to be caught here.
      mounted_ = Mount_(access, &guid_, path.c_str(), creation);
    } catch (const Failure&) {
      mounted_ = false;
    } catch (const sqlite::Error&) {
      mounted_ = false;
    }
  }
  ~QuietMount() {
    // Statements taken from the mount must be released before this runs, as it destroys the
    // connection.
    if (mounted_) Unmount_(access_, guid_);
  }
  bool mounted() const { return mounted_; }
  const CEGUID& guid() const { return guid_; }
  Mount& mount() { return *access_.kept().mounts.at(guid_.Data1); }

 private:
  Access& access_;
  CEGUID guid_;
  bool mounted_ = false;
};

}  // namespace

CEOID TestControl::Seed(std::u16string_view devicePath, std::u16string_view database,
                        const std::vector<CEPROPVAL>& values) {
  return Quietly([&](Access& access) -> CEOID {
    // Creates the volume when it is absent. The mount is a connection of its own, so production
    // mounts of the file see the new record as a write from outside and renew their orders.
    QuietMount mount(access, devicePath, OPEN_ALWAYS);
    if (!mount.mounted()) throw std::runtime_error("edb::testing::Seed: cannot mount the volume");
    std::u16string name(database);
    if (!DatabaseByName(mount.mount(), name)) {
      CEDBASEINFOEX info;
      info.dwFlags = CEDB_VALIDNAME;
      info.szDbaseName = name;
      if (!CreateDatabase_(access, mount.guid(), info))
        throw std::runtime_error("edb::testing::Seed: cannot create the database");
    }
    HANDLE handle = Open_(access, nullptr, mount.guid(), nullptr, name.c_str(), nullptr, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("edb::testing::Seed: cannot open the database");
    CEOID oid = Write_(access, handle, 0, values, nullptr);
    // Taken out before the oid is tested, so the throw for a refused write leaves no handle
    // behind.
    access.kept().handles.erase(reinterpret_cast<std::uintptr_t>(handle));
    if (!oid) throw std::runtime_error("edb::testing::Seed: cannot write the record");
    return oid;
  });
}

std::vector<Record> TestControl::Records(std::u16string_view devicePath, std::u16string_view database) {
  return Quietly([&](Access& access) {
    std::vector<Record> records;
    // OPEN_EXISTING keeps a query from creating a file. A volume that is absent or cannot be
    // opened gives an empty list.
    QuietMount mount(access, devicePath, OPEN_EXISTING);
    if (!mount.mounted()) return records;
    auto dbOid = DatabaseByName(mount.mount(), database);
    if (!dbOid) return records;
    std::vector<CEOID> oids;
    {
      StatementUse statement(mount.mount().Prepare("SELECT oid FROM records WHERE db_id = ?1 ORDER BY oid"));
      statement->Bind(1, *dbOid - kDatabaseOidBase);
      while (statement->Step()) oids.push_back(static_cast<CEOID>(statement->Integer(0)));
    }
    for (CEOID oid : oids) records.push_back(Record{oid, ReadAll(mount.mount(), oid)});
    return records;
  });
}

std::vector<std::u16string> TestControl::Databases(std::u16string_view devicePath) {
  return Quietly([&](Access& access) {
    std::vector<std::u16string> names;
    QuietMount mount(access, devicePath, OPEN_EXISTING);
    if (!mount.mounted()) return names;
    // Declared after the mount, so it is destroyed first and the connection outlasts it.
    StatementUse statement(mount.mount().Prepare("SELECT name FROM dbs ORDER BY id"));
    while (statement->Step()) names.push_back(std::u16string(statement->Text(0)));
    return names;
  });
}

}  // namespace testing

}  // namespace edb
