// The phone's call log: every call made, received or missed, as one ordered
// list (the newest call first), read by index through a log handle, and the
// record that logs one call.
//
// On Linux the list lives in the EDB database "clog.db" of the volume
// "\pim.vol" (platform/edb), one record per call, so the services' own
// deletions through the database (by start and end time) and the list read
// here are the same data. Record properties: start (index 2) and end (3) as
// CEVT_FILETIME, the kind (4, CEVT_I4), the flags (5, CEVT_UI4), the caller
// identity type (6, CEVT_I4) and the number, name, name type and note (7 to
// 10, CEVT_LPWSTR; missing when the call has none). The list is ordered by
// start time, newest first; calls with equal start times keep the order in
// which they were logged.
//
// A log handle is the caller's until PhoneCloseCallLog. The texts of an
// entry read with PhoneGetCallLogEntry are the caller's and are released
// with LocalFree. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/locale/system_time.h"
#include "platform/wintypes/hresult.h"

namespace phone {

using HCALLLOG = void*;

// The call's kind.
enum IOM : std::int32_t { IOM_MISSED = 0, IOM_INCOMING = 1, IOM_OUTGOING = 2 };

// Flag bits of an entry.
inline constexpr std::uint32_t CALLLOG_OUTGOING = 0x1;
inline constexpr std::uint32_t CALLLOG_CONNECTED = 0x2;
inline constexpr std::uint32_t CALLLOG_ENDED = 0x4;
inline constexpr std::uint32_t CALLLOG_ROAMING = 0x8;

// The platform's record size, set in cbSize before every read.
inline constexpr std::uint32_t kCallLogEntrySize = 48;

struct CALLLOGENTRY {
  std::uint32_t cbSize = 0;
  winlocale::FILETIME ftStartTime{};  // UTC
  winlocale::FILETIME ftEndTime{};    // UTC
  std::int32_t iom = IOM_MISSED;
  std::uint32_t flags = 0;        // CALLLOG_* bits
  std::int32_t cidt = 0;          // caller identity type
  char16_t* pszNumber = nullptr;  // null: none; else released with LocalFree
  char16_t* pszName = nullptr;
  char16_t* pszNameType = nullptr;
  char16_t* pszNote = nullptr;
};

// Seek kinds.
inline constexpr std::uint32_t CALLLOGSEEK_BEGINNING = 2;  // index from the first entry
inline constexpr std::uint32_t CALLLOGSEEK_END = 4;        // index back from the last entry (0 = last)

// Opens the log; E_FAIL when its database cannot be opened.
wintypes::HRESULT PhoneOpenCallLog(HCALLLOG* log);
// Fills `entry` (cbSize must be kCallLogEntrySize) from the current entry.
// Fails with HRESULT_FROM_WIN32(ERROR_NO_MORE_ITEMS) past the end.
wintypes::HRESULT PhoneGetCallLogEntry(HCALLLOG log, CALLLOGENTRY* entry);
wintypes::HRESULT PhoneCloseCallLog(HCALLLOG log);
// Moves to an entry and gives its index from the first in `*position`
// (may be null). Fails with HRESULT_FROM_WIN32(ERROR_SEEK) when there is no
// such entry, which includes seeking to the end of an empty log.
wintypes::HRESULT PhoneSeekCallLog(HCALLLOG log, std::uint32_t seek, std::uint32_t index, std::uint32_t* position);

// Releases a text of an entry; null is allowed. Returns null.
void* LocalFree(void* memory);

// One call as the phone logs it.
struct LoggedCall {
  winlocale::FILETIME start{};  // UTC
  winlocale::FILETIME end{};    // UTC
  IOM iom = IOM_MISSED;
  std::uint32_t flags = 0;
  std::int32_t cidt = 0;
  std::optional<std::u16string> number;
  std::optional<std::u16string> name;
  std::optional<std::u16string> nameType;
  std::optional<std::u16string> note;
};

// Adds a call to the log (the phone does so when a call ends; placing a call
// logs an outgoing one). E_FAIL when the log's database cannot be written.
wintypes::HRESULT LogCall(const LoggedCall& call);

}  // namespace phone
