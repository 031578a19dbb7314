/*
 * Keeps the call list in an EDB database and hands it out by index through handles, with planned
 * failures and counts for tests. PhoneOpenCallLog mounts the volume, opens the database and
 * registers the new log; seek, read and close look the handle up in that registry, then consult
 * PlannedResult. A seek stores an index in the log, a read copies the record at that index with
 * its texts on the heap, and LocalFree takes those back. LogCall writes through a short-lived log
 * of its own. Registry, text count and failure plans share one locked state.
 */
#include "platform/phone/call_log.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/edb/edb.h"
#include "platform/phone/call_log_test_control.h"
#include "platform/stand_in/stand_in.h"

namespace phone {

namespace {

using testing::CallLogCall;

constexpr const char16_t* kVolume = u"\\pim.vol";
constexpr const char16_t* kDatabase = u"clog.db";
// Records are stored under these property numbers, so renumbering one would hide the values
// already in the database.
enum PropIndex : edb::WORD {
  kStart = 2,
  kEnd = 3,
  kKind = 4,
  kFlags = 5,
  kCallerIdType = 6,
  kNumber = 7,
  kName = 8,
  kNameType = 9,
  kNote = 10
};

// An open log: its own mount, session and database handle, and the entry
// the next read takes.
struct OpenLog {
  edb::CEGUID volume;
  edb::HANDLE session = edb::INVALID_HANDLE_VALUE;
  edb::HANDLE database = edb::INVALID_HANDLE_VALUE;
  // Changed only by a successful seek. Reading does not advance it, so a caller walking the list
  // must seek before each further entry.
  std::uint32_t position = 0;
};

struct PlannedFailure {
  stand_in::FailurePlan plan;
  wintypes::HRESULT result = wintypes::E_FAIL;
};

// A plan in `next` is spent by the call it fails; one in `atIndex` is only looked up and so keeps
// failing.
struct Plans {
  std::map<CallLogCall, PlannedFailure> next;
  std::map<std::pair<CallLogCall, std::uint32_t>, wintypes::HRESULT> atIndex;
};

// `logs` doubles as the list of valid handles that Find checks against.
struct Held {
  std::set<OpenLog*> logs;
  int liveTexts = 0;
};

stand_in::StandIn<Plans, Held>& TheLog() {
  static stand_in::StandIn<Plans, Held> log;
  return log;
}

// The planned failure of this call, or S_OK.
wintypes::HRESULT PlannedResult(CallLogCall call, std::uint32_t index = 0) {
  auto log = TheLog().Lock();
  Plans& plans = log.test();
  // The plan for an index wins and leaves the one-time plan unspent: with FailAt(kRead, 3) and
  // FailNext(kRead) both set, reading entry 3 fails by its index, and the next read of another
  // entry uses up the one-time plan.
  if (auto at = plans.atIndex.find({call, index}); at != plans.atIndex.end()) return at->second;
  if (auto next = plans.next.find(call); next != plans.next.end() && next->second.plan.NextCallFails()) {
    return next->second.result;
  }
  return wintypes::S_OK;
}

edb::SORTORDERSPECEX NewestFirst() {
  return edb::MakeSortOrder({{edb::PropId(kStart, edb::CEVT_FILETIME), edb::CEDB_SORT_DESCENDING}});
}

// Works from the inside out: database, session, then the volume both depend on. Handles still
// invalid are skipped, so a log whose Open stopped after mounting can be passed too.
void Close(OpenLog& log) {
  if (log.database != edb::INVALID_HANDLE_VALUE) edb::CloseHandle(log.database);
  if (log.session != edb::INVALID_HANDLE_VALUE) edb::CloseHandle(log.session);
  edb::CeUnmountDBVol(log.volume);
}

// Mounts the volume and opens the log's database, creating both when missing.
bool Open(OpenLog& log) {
  if (!edb::CeMountDBVolEx(&log.volume, kVolume, nullptr, edb::OPEN_ALWAYS)) return false;
  log.session = edb::CeCreateSession(log.volume);
  if (log.session == edb::INVALID_HANDLE_VALUE) return false;
  // Creating and opening use this same order, because the indexes callers seek to are positions in
  // it.
  const edb::SORTORDERSPECEX order = NewestFirst();
  log.database = edb::CeOpenDatabaseInSession(log.session, log.volume, nullptr, kDatabase, &order, 0, nullptr);
  if (log.database != edb::INVALID_HANDLE_VALUE) return true;
  // Only a missing database leads to creating one; other errors end the attempt. On a false return
  // the log may still hold its mount and session, so the caller must pass it to Close.
  if (edb::GetLastError() != edb::ERROR_FILE_NOT_FOUND) return false;
  edb::CEDBASEINFOEX info;
  info.dwFlags = edb::CEDB_VALIDNAME | edb::CEDB_VALIDSORTSPEC;
  info.szDbaseName = kDatabase;
  info.rgSortSpecs.push_back(order);
  // ERROR_ALREADY_EXISTS counts as success: another opener may have created the database since the
  // first attempt, and the second open below then finds it.
  if (!edb::CeCreateDatabaseWithProps(log.volume, info) && edb::GetLastError() != edb::ERROR_ALREADY_EXISTS) {
    return false;
  }
  log.database = edb::CeOpenDatabaseInSession(log.session, log.volume, nullptr, kDatabase, &order, 0, nullptr);
  return log.database != edb::INVALID_HANDLE_VALUE;
}

// The handle when it is an open log of this layer, else null.
OpenLog* Find(HCALLLOG handle) {
  // The pointer is only compared with the registered ones and not followed, so a null, foreign or
  // already closed handle gives null instead of a bad read.
  auto log = TheLog().Lock();
  auto* open = static_cast<OpenLog*>(handle);
  return log.kept().logs.count(open) ? open : nullptr;
}

// Copies a text property to the heap for the caller. The size includes the terminator: three
// characters take (3 + 1) * 2 = 8 bytes. A missing property and a failed allocation both give
// null, and neither is counted.
char16_t* NewText(const edb::CEPROPVAL& value) {
  if (value.wFlags & edb::CEDB_PROPNOTFOUND) return nullptr;
  const std::u16string& text = value.val.lpwstr;
  auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  ++TheLog().Lock().kept().liveTexts;
  return copy;
}

// Positions follow kEntryProps, not the property numbers: kStart (2) is values[0] and kNumber (7)
// is values[5]. Text pointers already in the entry are overwritten without being freed, so a
// caller reusing an entry must release them first.
void Fill(const std::vector<edb::CEPROPVAL>& values, CALLLOGENTRY& entry) {
  entry.ftStartTime = values[0].val.filetime;
  entry.ftEndTime = values[1].val.filetime;
  entry.iom = static_cast<IOM>(values[2].val.lVal);
  entry.flags = values[3].val.ulVal;
  entry.cidt = values[4].val.lVal;
  entry.pszNumber = NewText(values[5]);
  entry.pszName = NewText(values[6]);
  entry.pszNameType = NewText(values[7]);
  entry.pszNote = NewText(values[8]);
}

// The order here is what Fill indexes by; insert or move a property only together with Fill.
constexpr edb::CEPROPID kEntryProps[] = {
    edb::PropId(kStart, edb::CEVT_FILETIME),  edb::PropId(kEnd, edb::CEVT_FILETIME),
    edb::PropId(kKind, edb::CEVT_I4),         edb::PropId(kFlags, edb::CEVT_UI4),
    edb::PropId(kCallerIdType, edb::CEVT_I4), edb::PropId(kNumber, edb::CEVT_LPWSTR),
    edb::PropId(kName, edb::CEVT_LPWSTR),     edb::PropId(kNameType, edb::CEVT_LPWSTR),
    edb::PropId(kNote, edb::CEVT_LPWSTR)};

// An absent text adds no property at all, which is what later makes NewText return null for it.
void AddText(std::vector<edb::CEPROPVAL>& values, edb::WORD index, const std::optional<std::u16string>& text) {
  if (text) values.push_back(edb::MakeText(index, *text));
}

}  // namespace

wintypes::HRESULT PhoneOpenCallLog(HCALLLOG* handle) {
  if (!handle) return wintypes::E_POINTER;
  *handle = nullptr;
  if (const wintypes::HRESULT planned = PlannedResult(CallLogCall::kOpen); wintypes::Failed(planned)) return planned;
  auto open = std::make_unique<OpenLog>();
  if (!Open(*open)) {
    // Open may have stopped halfway, so whatever it did acquire is given back here.
    Close(*open);
    return wintypes::E_FAIL;
  }
  TheLog().Lock().kept().logs.insert(open.get());
  *handle = open.release();
  return wintypes::S_OK;
}

wintypes::HRESULT PhoneCloseCallLog(HCALLLOG handle) {
  OpenLog* open = Find(handle);
  if (!open) return wintypes::E_INVALIDARG;
  // A failed close still releases the handle.
  const wintypes::HRESULT planned = PlannedResult(CallLogCall::kClose);
  // Unregistering comes before deleting, so a later Find no longer returns the pointer.
  TheLog().Lock().kept().logs.erase(open);
  Close(*open);
  delete open;
  return wintypes::Failed(planned) ? planned : wintypes::S_OK;
}

wintypes::HRESULT PhoneSeekCallLog(HCALLLOG handle, std::uint32_t seek, std::uint32_t index, std::uint32_t* position) {
  OpenLog* open = Find(handle);
  if (!open || (seek != CALLLOGSEEK_BEGINNING && seek != CALLLOGSEEK_END)) return wintypes::E_INVALIDARG;
  // The plan is looked up by the index as passed in, even when counting from the end: a seek to
  // the last entry (CALLLOGSEEK_END, 0) matches a plan for index 0.
  if (const wintypes::HRESULT planned = PlannedResult(CallLogCall::kSeek, index); wintypes::Failed(planned)) {
    return planned;
  }
  edb::DWORD found = 0;
  const edb::DWORD kind = seek == CALLLOGSEEK_END ? edb::CEDB_SEEK_END : edb::CEDB_SEEK_BEGINNING;
  if (!edb::CeSeekDatabaseEx(open->database, kind, index, {}, &found)) {
    return wintypes::HResultFromWin32(edb::ERROR_SEEK);
  }
  // Holds the index from the first entry for both seek kinds: in a log of five, CALLLOGSEEK_END
  // with 1 gives 3. A failed seek returns earlier and leaves the old position.
  open->position = found;
  if (position) *position = found;
  return wintypes::S_OK;
}

wintypes::HRESULT PhoneGetCallLogEntry(HCALLLOG handle, CALLLOGENTRY* entry) {
  OpenLog* open = Find(handle);
  if (!open || !entry || entry->cbSize != kCallLogEntrySize) return wintypes::E_INVALIDARG;
  if (const wintypes::HRESULT planned = PlannedResult(CallLogCall::kRead, open->position); wintypes::Failed(planned)) {
    return planned;
  }
  std::vector<edb::CEPROPVAL> values;
  // The stored index is looked up afresh on each read, so after a newer call is logged the same
  // position can name a different entry. A failure of either step is reported as the end of the
  // list.
  if (!edb::CeSeekDatabaseEx(open->database, edb::CEDB_SEEK_BEGINNING, open->position) ||
      !edb::CeReadRecordPropsEx(open->database, 0, kEntryProps, values)) {
    return wintypes::HResultFromWin32(edb::ERROR_NO_MORE_ITEMS);
  }
  Fill(values, *entry);
  return wintypes::S_OK;
}

// Null is not counted down, matching NewText, which does not count the nulls it returns.
void* LocalFree(void* memory) {
  if (memory) {
    --TheLog().Lock().kept().liveTexts;
    std::free(memory);
  }
  return nullptr;
}

// Uses an unregistered log and skips PlannedResult, so it neither shows in OpenLogs nor fails by
// plan. Record id 0 makes the database add a new record.
wintypes::HRESULT LogCall(const LoggedCall& call) {
  OpenLog log;
  const bool opened = Open(log);
  bool written = false;
  if (opened) {
    std::vector<edb::CEPROPVAL> values{edb::MakeFileTime(kStart, call.start), edb::MakeFileTime(kEnd, call.end),
                                       edb::MakeI4(kKind, call.iom), edb::MakeUI4(kFlags, call.flags),
                                       edb::MakeI4(kCallerIdType, call.cidt)};
    AddText(values, kNumber, call.number);
    AddText(values, kName, call.name);
    AddText(values, kNameType, call.nameType);
    AddText(values, kNote, call.note);
    written = edb::CeWriteRecordProps(log.database, 0, values) != 0;
  }
  Close(log);
  return written ? wintypes::S_OK : wintypes::E_FAIL;
}

namespace testing {

namespace {

// FILETIME counts 100 ns ticks from 1601, hence the factor of ten million: 0 seconds gives
// 13411699200 * 10000000 ticks, and 60 seconds adds 600000000.
winlocale::FILETIME FileTimeAfterNewYear(std::int64_t seconds) {
  constexpr std::int64_t kNewYear2026 = 1767225600;    // Unix seconds
  constexpr std::int64_t kUnixFrom1601 = 11644473600;  // seconds
  const auto ticks = static_cast<std::uint64_t>((kNewYear2026 + kUnixFrom1601 + seconds) * 10'000'000);
  return winlocale::MakeFileTime(ticks);
}

// `seconds` is a duration, so the end is start + seconds; a missed call passes 0 and ends when it
// starts. Name, name type and note stay absent.
LoggedCall MakeCall(IOM iom, std::uint32_t flags, std::u16string number, std::int64_t start, std::int64_t seconds) {
  LoggedCall call;
  call.start = FileTimeAfterNewYear(start);
  call.end = FileTimeAfterNewYear(start + seconds);
  call.iom = iom;
  call.flags = flags;
  call.number = std::move(number);
  return call;
}

}  // namespace

CallLogControl::CallLogControl() { TheLog().StartRecording(); }
CallLogControl::~CallLogControl() { TheLog().Reset(); }

LoggedCall CallLogControl::Missed(std::u16string number, std::int64_t startSeconds) {
  return MakeCall(IOM_MISSED, 0, std::move(number), startSeconds, 0);
}
LoggedCall CallLogControl::Incoming(std::u16string number, std::int64_t startSeconds, std::int64_t seconds) {
  return MakeCall(IOM_INCOMING, CALLLOG_CONNECTED | CALLLOG_ENDED, std::move(number), startSeconds, seconds);
}
LoggedCall CallLogControl::Outgoing(std::u16string number, std::int64_t startSeconds, std::int64_t seconds) {
  return MakeCall(IOM_OUTGOING, CALLLOG_OUTGOING | CALLLOG_CONNECTED | CALLLOG_ENDED, std::move(number), startSeconds,
                  seconds);
}
LoggedCall CallLogControl::Roaming(LoggedCall call) {
  call.flags |= CALLLOG_ROAMING;
  return call;
}

void CallLogControl::Add(const LoggedCall& call) { LogCall(call); }

void CallLogControl::FailNext(CallLogCall call, wintypes::HRESULT result) {
  auto log = TheLog().Lock();
  // There is one slot per kind of call, so planning again before the failure happens replaces the
  // earlier result.
  PlannedFailure& failure = log.test().next[call];
  failure.plan.FailNth(1);
  failure.result = result;
}

void CallLogControl::FailAt(CallLogCall call, std::uint32_t index, wintypes::HRESULT result) {
  TheLog().Lock().test().atIndex[{call, index}] = result;
}

int CallLogControl::OpenLogs() const { return static_cast<int>(TheLog().Lock().kept().logs.size()); }
int CallLogControl::LiveTexts() const { return TheLog().Lock().kept().liveTexts; }

}  // namespace testing

}  // namespace phone
