/*
 * Reads the phone's call log into shared records and deletes entries from the database that stores
 * it. Select goes through the phone's log functions, entry by entry, and looks up a contact for
 * each number it keeps. Delete and DeleteAll open the database volume directly instead, for the
 * length of one call. Small scope objects hold the log, the entry texts and the store, so that
 * exceptions and early returns release them. Select reports most failures by throwing, while
 * Delete answers with a result code and DeleteAll just stops.
 */
#include "services/call_log/call_log_database.h"

#include <utility>
#include <vector>

#include "platform/edb/edb.h"
#include "services/call_log/call_log_where_condition.h"
#include "services/contacts/poom_database.h"
#include "services/database/exception.h"

namespace Lumvik::database {

namespace {

constexpr const char16_t* kSelect = u"Lumvik::database::CallLogDatabase::Select";
constexpr const char16_t* kVolume = u"\\pim.vol";
constexpr const char16_t* kDatabase = u"clog.db";
constexpr edb::CEPROPID kStartTime = edb::PropId(2, edb::CEVT_FILETIME);
constexpr edb::CEPROPID kEndTime = edb::PropId(3, edb::CEVT_FILETIME);

// The line is a fixed number chosen by the caller to mark the failing step, not a position in this
// source.
[[noreturn]] void ThrowFrom(wintypes::HRESULT result, int line) { throw Exception(result, BString(kSelect), line); }

// The phone's log while Select reads it: closed on every way out.
class OpenCallLog {
 public:
  OpenCallLog() {
    if (const wintypes::HRESULT result = phone::PhoneOpenCallLog(&m_Log); wintypes::Failed(result)) {
      ThrowFrom(result, 42);
    }
  }
  ~OpenCallLog() {
    if (m_Log) phone::PhoneCloseCallLog(m_Log);
  }
  OpenCallLog(const OpenCallLog&) = delete;
  OpenCallLog& operator=(const OpenCallLog&) = delete;

  phone::HCALLLOG Handle() const { return m_Log; }
  // Empties m_Log before closing, so the destructor does not close the log a second time even when
  // this close fails.
  wintypes::HRESULT Close() { return phone::PhoneCloseCallLog(std::exchange(m_Log, nullptr)); }

 private:
  phone::HCALLLOG m_Log = nullptr;
};

// An entry's texts until a record takes them over.
struct EntryTexts {
  // Keeps a reference, so the entry must outlive this guard.
  explicit EntryTexts(phone::CALLLOGENTRY& entry) : entry(entry) {}
  ~EntryTexts() {
    if (!owned) return;
    for (char16_t* text : {entry.pszNumber, entry.pszName, entry.pszNameType, entry.pszNote}) phone::LocalFree(text);
  }
  phone::CALLLOGENTRY& entry;
  bool owned = true;
};

std::shared_ptr<CallLogContact> NewRecord(phone::CALLLOGENTRY& entry) {
  EntryTexts texts(entry);
  boost::shared_ptr<services::contacts::PoomContact> contact;
  // An entry without a number is not looked up and gets an empty contact.
  if (entry.pszNumber) {
    contact.reset(services::contacts::PoomDatabase::Instance().GetContactByNumber(BString(entry.pszNumber)).release());
  }
  auto record = std::make_shared<CallLogContact>(entry, std::move(contact));
  // Reached only once the record exists. If the lookup or the allocation throws before this, the
  // guard frees the texts; from here on the record's destructor does, so they are freed exactly
  // once.
  texts.owned = false;
  return record;
}

// The call log's database, opened for one operation.
class CallLogStore {
 public:
  // Each failing step returns early and leaves the later handles invalid. IsOpen() then answers
  // false, and the destructor undoes just the steps that succeeded.
  explicit CallLogStore(edb::DWORD flags) {
    if (!edb::CeMountDBVolEx(&m_Volume, kVolume, nullptr, edb::OPEN_EXISTING)) return;
    m_Mounted = true;
    m_Session = edb::CeCreateSession(m_Volume);
    if (m_Session == edb::INVALID_HANDLE_VALUE) return;
    edb::CEOID oid = 0;
    m_Database = edb::CeOpenDatabaseInSession(m_Session, m_Volume, &oid, kDatabase, nullptr, flags, nullptr);
  }
  // Releases in reverse order of opening: the database, then its session, then the volume both
  // depend on.
  ~CallLogStore() {
    if (m_Database != edb::INVALID_HANDLE_VALUE) edb::CloseHandle(m_Database);
    if (m_Session != edb::INVALID_HANDLE_VALUE) edb::CloseHandle(m_Session);
    if (m_Mounted) edb::CeUnmountDBVol(m_Volume);
  }
  CallLogStore(const CallLogStore&) = delete;
  CallLogStore& operator=(const CallLogStore&) = delete;

  bool IsOpen() const { return m_Database != edb::INVALID_HANDLE_VALUE; }
  edb::HANDLE Database() const { return m_Database; }

 private:
  // Holds a usable volume id only while m_Mounted is true.
  edb::CEGUID m_Volume;
  bool m_Mounted = false;
  edb::HANDLE m_Session = edb::INVALID_HANDLE_VALUE;
  edb::HANDLE m_Database = edb::INVALID_HANDLE_VALUE;
};

bool SameTime(const winlocale::FILETIME& a, const winlocale::FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

// Records come in the log's own index order; the sort argument is ignored.
QueryResultPtr<CallLogContact> CallLogDatabase::Select(IWhereCondition* where, ISortBy*) {
  // The cast gives null both for no condition and for one of another kind, so the next test looks
  // at `where` as well to tell them apart.
  const auto* condition = dynamic_cast<const CallLogWhereCondition*>(where);
  if (where && !condition)
    throw Exception(BString(u"Only a call log condition can be selected."), BString(kSelect), 30);
  boost::intrusive_ptr<CallLogQueryResult> result(new CallLogQueryResult);
  OpenCallLog log;
  std::uint32_t last = 0;
  // A log whose end cannot be found yields an empty result, not an exception. Otherwise `last` is
  // an index: 4 means five entries.
  if (wintypes::Failed(phone::PhoneSeekCallLog(log.Handle(), phone::CALLLOGSEEK_END, 0, &last))) return result;
  // last + 1 in 64 bits: a log that reports index 0xFFFFFFFF must not read as empty.
  std::uint64_t count = std::uint64_t{last} + 1;
  // Zero means no limit. The limit counts entries read, not entries kept: with a limit of 10 and a
  // condition that three of those ten meet, the result holds three.
  if (m_LastNumberOfCalls != 0 && count > m_LastNumberOfCalls) count = m_LastNumberOfCalls;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t position = 0;
    // The count is at most 2^32, so every index fits in 32 bits.
    const auto index = static_cast<std::uint32_t>(i);
    if (const auto seek = phone::PhoneSeekCallLog(log.Handle(), phone::CALLLOGSEEK_BEGINNING, index, &position);
        wintypes::Failed(seek)) {
      ThrowFrom(seek, 62);
    }
    phone::CALLLOGENTRY entry;
    // The size must be filled in before the call, which reads the entry into this structure.
    entry.cbSize = phone::kCallLogEntrySize;
    if (const auto read = phone::PhoneGetCallLogEntry(log.Handle(), &entry); wintypes::Failed(read)) {
      ThrowFrom(read, 66);
    }
    if (condition && !condition->Keeps(entry.iom)) {
      // Frees the texts of the skipped entry at the `continue`; no record will take them over.
      EntryTexts rejected(entry);
      continue;
    }
    result->Append(NewRecord(entry));
  }
  // Closed explicitly so that a failure can be thrown; the destructor could only ignore it.
  if (const wintypes::HRESULT closed = log.Close(); wintypes::Failed(closed)) ThrowFrom(closed, 75);
  return result;
}

DatabaseOperationResult CallLogDatabase::Insert(CallLogContact*) { return InvalidOperation; }
DatabaseOperationResult CallLogDatabase::Update(CallLogContact*) { return InvalidOperation; }

// The stored record is found by its start and end times, since the entry is not matched by any id.
// The first record with both times equal is deleted and the search ends there.
DatabaseOperationResult CallLogDatabase::Delete(CallLogContact* record) {
  if (!record) return Unknown;
  // With this flag each read moves on to the next record, which is what carries the loop below
  // through the database.
  CallLogStore store(edb::CEDB_AUTOINCREMENT);
  if (!store.IsOpen() || !edb::CeSeekDatabaseEx(store.Database(), edb::CEDB_SEEK_BEGINNING, 0)) return Unknown;
  const edb::CEPROPID times[] = {kStartTime, kEndTime};
  std::vector<edb::CEPROPVAL> values;
  values.reserve(2);
  while (const edb::CEOID oid = edb::CeReadRecordPropsEx(store.Database(), 0, times, values)) {
    // A property the record lacks is only flagged, so its value must not be compared.
    const bool bothTimes = !(values[0].wFlags & edb::CEDB_PROPNOTFOUND) && !(values[1].wFlags & edb::CEDB_PROPNOTFOUND);
    if (bothTimes && SameTime(values[0].val.filetime, record->GetEntry().ftStartTime) &&
        SameTime(values[1].val.filetime, record->GetEntry().ftEndTime)) {
      return edb::CeDeleteRecord(store.Database(), oid) ? Success : Unknown;
    }
  }
  return Unknown;
}

void CallLogDatabase::DeleteAll() {
  // Opened without auto-increment, as the loop seeks the beginning anew each time: deleting the
  // first record makes the next one first, until the seek returns 0.
  CallLogStore store(0);
  if (!store.IsOpen()) return;
  while (const edb::CEOID oid = edb::CeSeekDatabaseEx(store.Database(), edb::CEDB_SEEK_BEGINNING, 0)) {
    // Without this return, a record that cannot be deleted would be found again forever.
    if (!edb::CeDeleteRecord(store.Database(), oid)) return;
  }
}

}  // namespace Lumvik::database
