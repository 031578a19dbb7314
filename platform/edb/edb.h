// The phone's database volumes (EDB): volumes, databases, records with typed
// properties, sort orders, seeks and change notifications, shaped like the
// platform calls that the services make (CeMountDBVolEx, CeCreateSession,
// CeCreateDatabaseWithProps, CeOpenDatabaseInSession, CeSeekDatabaseEx,
// CeReadRecordProps(Ex), CeWriteRecordProps, CeDeleteRecord, CloseHandle,
// CeUnmountDBVol), and one call of our own, CeReadRecordBatch, that reads a
// run of records in one pass where the platform's calls read one at a time.
//
// Production face. One volume is one SQLite file (WAL mode) at the volume's
// device path under the device root ("\pim.vol",
// "\Application Data\Qor\Tunedeck_Eng\Tunedeck_Eng.vol"; see platform/device). Its tables are
// dbs(id, name, key, type, sortspecs), records(oid, db_id) and props(oid,
// propid, type, ival, sval, bval), with db_versions(db_id, version), which
// every write to a database moves on, and sort_orders(db_id, spec, version,
// entries), the sorted orders built so far, standing in for the platform's
// sort indexes: a handle opened with a sort order reads the stored one while
// its database is at that version instead of sorting again, and a write drops
// only its own database's orders. A volume without the last two tables gets
// them when mounted. Every name and value reaches SQL as a bound parameter,
// never spliced into SQL text.
//
// Model:
// - A property id is (index << 16) | type (PropId). Types: CEVT_I2, CEVT_UI2,
//   CEVT_I4, CEVT_UI4, CEVT_FILETIME, CEVT_LPWSTR, CEVT_BLOB, CEVT_BOOL,
//   CEVT_R8. A record holds at most one value per property id; two ids with
//   the same index and different types are different properties.
// - Database names: 1 to 31 units, unique per volume without regard to case
//   (platform/text/case.h); any character is allowed.
// - Values are typed and own their data (CEVALUNION holds every member; only
//   the one of the property's type counts): no pointer squeezed into a word,
//   no size limit on texts or blobs.
// - Sort orders (SORTORDERSPECEX): a handle opened with one sees its records
//   ordered by the sort properties in turn; per property CEDB_SORT_DESCENDING
//   reverses the order; a record that lacks a property sorts before every
//   record that has it (in both directions); texts compare by UTF-16 code unit
//   (binary, like wcscmp: no case folding, whatever the flags); equal keys
//   keep the order of creation (ascending oid). Other key and property flags
//   are accepted and ignored. Any sort order may be given at open, stored
//   with the database or not. Without one, records come in creation order.
// - An open handle has a seek position (a place in its ordered list). Opening
//   puts it on the first record. Writes through any mount or process are seen
//   at the handle's next call: the list is rebuilt and the position stays on
//   the same record, or, when that record is gone, on the first later one
//   still there; a position past the end stays just after the last earlier
//   record still there (so records added after it become readable, and a
//   handle opened on an empty database reads from the first record).
//
// Errors: calls that fail return FALSE, 0 or INVALID_HANDLE_VALUE and set the
// calling thread's last error (GetLastError below): ERROR_FILE_NOT_FOUND (a
// missing volume opened with OPEN_EXISTING, a missing database),
// ERROR_ALREADY_EXISTS (CREATE_NEW of an existing volume, a database name in
// use), ERROR_INVALID_PARAMETER (bad arguments, handles, types, names),
// ERROR_NO_MORE_ITEMS (no record at the position), ERROR_SEEK (a seek that
// found nothing; the position is then unchanged), ERROR_NOT_FOUND (no such
// record), ERROR_BAD_FORMAT (a file that is not a volume), ERROR_WRITE_FAULT
// (SQLite failed). Successful calls set ERROR_SUCCESS.
//
// Mounts: each CeMountDBVolEx is a mount of its own with its own CEGUID and
// SQLite connection, valid until CeUnmountDBVol of that CEGUID; two mounts of
// one file (in one process or two) see each other's writes. Unmounting
// invalidates the sessions and database handles made on that mount (later
// calls with them fail with ERROR_INVALID_HANDLE; CloseHandle still frees them).
// Handles belong to the caller until CloseHandle. Nothing is freed by the
// caller except through these calls; values read are returned in the caller's
// own std::vector and owned by it.
//
// Notifications: a database handle opened with a CENOTIFYREQUEST receives a
// CENOTIFICATION for each record created (DB_CEOID_CREATED), changed
// (DB_CEOID_CHANGED) or deleted (DB_CEOID_RECORD_DELETED) in that database
// through any mount of the same file in this process, including its own. The
// callback runs on the writing thread after the write has committed, with no
// lock of this layer held (it may call back into it); it is never called after
// CloseHandle of its handle has returned. Writes by other processes are not
// notified.
//
// Threads: every call is thread-safe; calls are serialised by one lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/locale/system_time.h"
#include "platform/wintypes/error_codes.h"
#include "platform/wintypes/types.h"

namespace edb {

using winlocale::FILETIME;
using wintypes::BOOL;
using wintypes::BYTE;
using wintypes::DWORD;
using wintypes::HANDLE;
using wintypes::LONG;
using wintypes::WORD;
using CEOID = std::uint32_t;
using CEPROPID = std::uint32_t;

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

using wintypes::ERROR_ALREADY_EXISTS;
using wintypes::ERROR_FILE_NOT_FOUND;
using wintypes::ERROR_INVALID_HANDLE;
using wintypes::ERROR_INVALID_PARAMETER;
using wintypes::ERROR_NO_MORE_ITEMS;
using wintypes::ERROR_SUCCESS;
using wintypes::ERROR_WRITE_FAULT;
inline constexpr LONG ERROR_BAD_FORMAT = 11;
inline constexpr LONG ERROR_SEEK = 25;
inline constexpr LONG ERROR_NOT_FOUND = 1168;

// The calling thread's error of its last call to this layer.
DWORD GetLastError();

// Value types (the low 16 bits of a property id).
inline constexpr WORD CEVT_I2 = 2;
inline constexpr WORD CEVT_I4 = 3;
inline constexpr WORD CEVT_R8 = 5;
inline constexpr WORD CEVT_BOOL = 11;
inline constexpr WORD CEVT_UI2 = 18;
inline constexpr WORD CEVT_UI4 = 19;
inline constexpr WORD CEVT_LPWSTR = 31;
inline constexpr WORD CEVT_FILETIME = 64;
inline constexpr WORD CEVT_BLOB = 65;

constexpr CEPROPID PropId(WORD index, WORD type) { return (static_cast<CEPROPID>(index) << 16) | type; }
constexpr WORD TypeFromPropId(CEPROPID id) { return static_cast<WORD>(id & 0xFFFF); }
constexpr WORD IndexFromPropId(CEPROPID id) { return static_cast<WORD>(id >> 16); }

// A volume's identity, given by CeMountDBVolEx.
struct CEGUID {
  DWORD Data1 = 0, Data2 = 0, Data3 = 0, Data4 = 0;
  friend bool operator==(const CEGUID&, const CEGUID&) = default;
};

// Volume creation (CeMountDBVolEx's last argument).
inline constexpr DWORD CREATE_NEW = 1;     // fails with ERROR_ALREADY_EXISTS when the file exists
inline constexpr DWORD CREATE_ALWAYS = 2;  // an existing volume is emptied
inline constexpr DWORD OPEN_EXISTING = 3;  // fails with ERROR_FILE_NOT_FOUND when the file is missing
inline constexpr DWORD OPEN_ALWAYS = 4;    // creates the file when missing

// Accepted and ignored (buffer pool sizes and the like are the platform's).
struct CEVOLUMEOPTIONS {
  WORD wVersion = 1;
  DWORD cbBufferPool = 0;
  DWORD dwAutoShrinkPercent = 0;
  DWORD dwFlushInterval = 0;
  DWORD cMaxSize = 0;
  DWORD dwDefaultTimeout = 0;
  DWORD dwFlags = 0;
};

// A typed value: only the member of the property's type counts.
struct CEVALUNION {
  std::int16_t iVal = 0;    // CEVT_I2
  std::uint16_t uiVal = 0;  // CEVT_UI2
  std::int32_t lVal = 0;    // CEVT_I4
  std::uint32_t ulVal = 0;  // CEVT_UI4
  FILETIME filetime{};      // CEVT_FILETIME
  std::u16string lpwstr;    // CEVT_LPWSTR
  std::vector<BYTE> blob;   // CEVT_BLOB
  bool boolVal = false;     // CEVT_BOOL
  double dblVal = 0;        // CEVT_R8
};

// Property value flags.
inline constexpr WORD CEDB_PROPNOTFOUND = 0x0100;  // read: the record lacks the property
inline constexpr WORD CEDB_PROPDELETE = 0x0200;    // write: remove the property from the record

struct CEPROPVAL {
  CEPROPID propid = 0;
  WORD wLenData = 0;  // unused
  WORD wFlags = 0;
  CEVALUNION val;
};

// Value makers, for brevity at call sites.
CEPROPVAL MakeI2(WORD index, std::int16_t value);
CEPROPVAL MakeUI2(WORD index, std::uint16_t value);
CEPROPVAL MakeI4(WORD index, std::int32_t value);
CEPROPVAL MakeUI4(WORD index, std::uint32_t value);
CEPROPVAL MakeFileTime(WORD index, FILETIME value);
CEPROPVAL MakeText(WORD index, std::u16string value);
CEPROPVAL MakeBlob(WORD index, std::vector<BYTE> value);
CEPROPVAL MakeBool(WORD index, bool value);
CEPROPVAL MakeR8(WORD index, double value);

// Sort orders.
inline constexpr DWORD CEDB_SORT_DESCENDING = 0x00000001;
inline constexpr DWORD CEDB_SORT_CASEINSENSITIVE = 0x00000002;  // ignored: texts compare by code unit
inline constexpr DWORD CEDB_SORT_UNKNOWNFIRST = 0x00000004;     // implied: missing values always first
inline constexpr int CEDB_MAXSORTPROP = 16;

struct SORTORDERSPECEX {
  WORD wVersion = 2;
  WORD wNumProps = 0;  // 1 to CEDB_MAXSORTPROP
  WORD wKeyFlags = 0;  // accepted and ignored
  std::array<CEPROPID, CEDB_MAXSORTPROP> rgPropID{};
  std::array<DWORD, CEDB_MAXSORTPROP> rgdwFlags{};  // CEDB_SORT_* per property
};

// A sort order over the given (property id, flags) pairs (at most 16).
SORTORDERSPECEX MakeSortOrder(std::initializer_list<std::pair<CEPROPID, DWORD>> properties, WORD keyFlags = 0);

// Database information (CeCreateDatabaseWithProps, CeGetDBInformationByHandle).
inline constexpr DWORD CEDB_VALIDNAME = 0x0001;
inline constexpr DWORD CEDB_VALIDTYPE = 0x0002;
inline constexpr DWORD CEDB_VALIDSORTSPEC = 0x0004;
inline constexpr DWORD CEDB_VALIDDBFLAGS = 0x0010;
inline constexpr int CEDB_MAXDBASENAMELEN = 32;  // with the terminator: names hold at most 31 units

struct CEDBASEINFOEX {
  WORD wVersion = 2;
  DWORD dwFlags = 0;  // CEDB_VALID*: which fields below are given
  std::u16string szDbaseName;
  DWORD dwDbaseType = 0;
  WORD wNumRecords = 0;                      // out only (CeGetDBInformationByHandle; capped at 0xFFFF)
  DWORD dwNumRecords = 0;                    // out only, uncapped
  std::vector<SORTORDERSPECEX> rgSortSpecs;  // stored with the database (informational)
  DWORD dwDbFlags = 0;                       // accepted and ignored
};

// A property description (accepted and ignored: properties are free-form).
struct CEPROPSPEC {
  CEPROPID propid = 0;
  DWORD dwFlags = 0;
  std::u16string pwszPropName;
};

struct BY_HANDLE_DB_INFORMATION {
  CEGUID guidVol;
  CEOID oidDbase = 0;
  CEDBASEINFOEX infDatabase;
};

// Notifications.
inline constexpr DWORD DB_CEOID_CREATED = 0x0401;
inline constexpr DWORD DB_CEOID_RECORD_DELETED = 0x0403;
inline constexpr DWORD DB_CEOID_CHANGED = 0x0406;

struct CENOTIFICATION {
  DWORD uType = 0;      // DB_CEOID_*
  CEOID oid = 0;        // the record
  CEOID oidParent = 0;  // its database
  DWORD dwParam = 0;    // the request's dwParam
};

struct CENOTIFYREQUEST {
  std::function<void(const CENOTIFICATION&)> callback;  // stands in for the platform's window
  DWORD dwParam = 0;
};

// Open flags.
inline constexpr DWORD CEDB_AUTOINCREMENT = 0x00000001;  // each read moves the position one on

// Seek kinds.
inline constexpr DWORD CEDB_SEEK_CEOID = 0x00000001;            // value: the record's oid
inline constexpr DWORD CEDB_SEEK_BEGINNING = 0x00000002;        // value: index from the first record
inline constexpr DWORD CEDB_SEEK_END = 0x00000004;              // value: count back from the last record (0 = last)
inline constexpr DWORD CEDB_SEEK_CURRENT = 0x00000008;          // value: signed offset (as LONG) from the position
inline constexpr DWORD CEDB_SEEK_VALUEFIRSTEQUAL = 0x00000020;  // first record equal on the given values
inline constexpr DWORD CEDB_SEEK_VALUENEXTEQUAL = 0x00000080;   // the next record, when it is equal

// Read flags.
inline constexpr DWORD CEDB_ALLOWREALLOC = 0x00000001;  // accepted: the values vector always grows as needed

// --- Volumes -----------------------------------------------------------------

// Mounts the volume at `devicePath` (a device path, see platform/device) with
// the creation rule `creation` (CREATE_NEW ... OPEN_ALWAYS); a created volume's
// missing parent folders are made. `options` may be null. TRUE and the mount's
// CEGUID in `*volume`, or FALSE (ERROR_FILE_NOT_FOUND, ERROR_ALREADY_EXISTS,
// ERROR_BAD_FORMAT, ERROR_INVALID_PARAMETER for a path with "..").
BOOL CeMountDBVolEx(CEGUID* volume, const char16_t* devicePath, const CEVOLUMEOPTIONS* options, DWORD creation);
// Ends the mount; its sessions and database handles stop working.
BOOL CeUnmountDBVol(const CEGUID& volume);

// --- Sessions ----------------------------------------------------------------

// A session on a mounted volume (closed with CloseHandle), or
// INVALID_HANDLE_VALUE. Sessions carry no transactions: writes commit at once.
HANDLE CeCreateSession(const CEGUID& volume);

// --- Databases ---------------------------------------------------------------

// Creates a database named info.szDbaseName (CEDB_VALIDNAME must be set) with
// its type and sort orders. Its oid, or 0 (ERROR_ALREADY_EXISTS when the name
// is in use, ERROR_INVALID_PARAMETER for a bad name or sort order).
CEOID CeCreateDatabaseWithProps(const CEGUID& volume, const CEDBASEINFOEX& info,
                                std::span<const CEPROPSPEC> properties = {});
// Deletes a database with all its records.
BOOL CeDeleteDatabaseEx(const CEGUID& volume, CEOID database);

// Opens a database of the volume: by `*oid` when it is not 0, else by `name`
// (then `*oid` receives its oid; `oid` may be null when opening by name).
// `session` may be null or a session of this volume. `sort` null opens in
// creation order. `flags`: CEDB_AUTOINCREMENT. `notify` may be null. A
// database handle (closed with CloseHandle), or INVALID_HANDLE_VALUE.
HANDLE CeOpenDatabaseInSession(HANDLE session, const CEGUID& volume, CEOID* oid, const char16_t* name,
                               const SORTORDERSPECEX* sort, DWORD flags, const CENOTIFYREQUEST* notify);

// The database's volume, oid, name, type, stored sort orders and record count.
BOOL CeGetDBInformationByHandle(HANDLE database, BY_HANDLE_DB_INFORMATION* information);

// Closes a session or database handle; FALSE (ERROR_INVALID_HANDLE) for
// anything else.
BOOL CloseHandle(HANDLE handle);

// --- Records -----------------------------------------------------------------

// Moves the position and returns the oid of the record found, or 0
// (ERROR_SEEK; the position is unchanged). `values` serve the value seeks:
// VALUEFIRSTEQUAL finds the first record in sort order whose first
// values.size() sort properties equal `values` (types included);
// VALUENEXTEQUAL moves one on and succeeds only when that record is equal so.
// Value seeks need a handle opened with a sort order of at least
// values.size() properties (else ERROR_INVALID_PARAMETER). `index`, when
// given, receives the found record's index in the handle's order.
CEOID CeSeekDatabaseEx(HANDLE database, DWORD seekType, DWORD value, std::span<const CEPROPVAL> values = {},
                       DWORD* index = nullptr);

// Reads the record at the position into `values` (replacing its content): with
// `propIds` empty every property of the record in ascending id order;
// otherwise one value per requested id in the requested order, a missing one
// flagged CEDB_PROPNOTFOUND (and then empty). Returns the record's oid, or 0
// (ERROR_NO_MORE_ITEMS past the end). With CEDB_AUTOINCREMENT the position then
// moves one on. `flags` (CEDB_ALLOWREALLOC) are accepted and ignored.
CEOID CeReadRecordPropsEx(HANDLE database, DWORD flags, std::span<const CEPROPID> propIds,
                          std::vector<CEPROPVAL>& values);
inline CEOID CeReadRecordProps(HANDLE database, DWORD flags, std::span<const CEPROPID> propIds,
                               std::vector<CEPROPVAL>& values) {
  return CeReadRecordPropsEx(database, flags, propIds, values);
}

// A record read by CeReadRecordBatch: its oid and its values.
struct CERECORD {
  CEOID oid = 0;
  std::vector<CEPROPVAL> values;
};

// Reads up to `maxRecords` records from the position on, in the handle's
// order, and appends them to `records`: each with the values
// CeReadRecordPropsEx gives for `propIds`. With `equal` given, reading stops
// before the first record that is not equal on those values (the rules and
// errors of CEDB_SEEK_VALUENEXTEQUAL), so that a value seek followed by batches
// reads what VALUEFIRSTEQUAL and VALUENEXTEQUAL seeks would find. The position
// then lies just after the last record read (past the end after the last
// record). All records of one call come from one snapshot of the volume.
// Returns the number read, or 0 (ERROR_NO_MORE_ITEMS when no record at the
// position qualifies; `flags` as for CeReadRecordPropsEx).
DWORD CeReadRecordBatch(HANDLE database, DWORD flags, std::span<const CEPROPID> propIds, DWORD maxRecords,
                        std::vector<CERECORD>& records, std::span<const CEPROPVAL> equal = {});

// Writes values into record `oid` of the database (0 creates a new record);
// a value flagged CEDB_PROPDELETE removes that property. All or nothing. The
// record's oid, or 0 (ERROR_NOT_FOUND for an oid of no record of this
// database, ERROR_INVALID_PARAMETER for an unknown type).
CEOID CeWriteRecordProps(HANDLE database, CEOID oid, std::span<const CEPROPVAL> values);

// Deletes record `oid` of the database (ERROR_NOT_FOUND when it has none).
BOOL CeDeleteRecord(HANDLE database, CEOID oid);

}  // namespace edb
