/*
 * Serves telephony line queries from a table of open sessions, guarded by one lock.
 * lineInitializeEx stores a copy of the current lines under a new handle; the other calls need
 * that handle until lineShutdown removes it. The capability calls check session and device first,
 * then write one text into a record whose size the caller chose.
 */
#include "platform/telephony/tapi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/telephony/line_state.h"

namespace telephony {
namespace line_state {

stand_in::StandIn<Test, Kept>& Lines() {
  static stand_in::StandIn<Test, Kept> lines;
  return lines;
}

}  // namespace line_state

namespace {

constexpr std::uint32_t kApiVersion = 0x20000;
constexpr const char16_t* kLineKey = u"Comm\\Cellular\\Line";
constexpr std::uint32_t kAddressChars = 256;

std::vector<testing::Line> DeviceLines() {
  char16_t address[kAddressChars] = {};
  if (winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, kLineKey, u"Address", address, kAddressChars) !=
      winreg::S_OK) {
    // A failed read counts as an empty address, which FillRecord later reports with size and
    // offset 0.
    address[0] = u'\0';
  }
  return {{u"Cellular Line", address}};
}

// The line of an open session; null when the session or the device is not known.
const testing::Line* FindLine(line_state::Kept& kept, HLINEAPP lineApp, std::uint32_t device) {
  const auto session = kept.open.find(lineApp);
  // Device numbers are indexes into the session's own list: with one line, only 0 is valid.
  if (session == kept.open.end() || device >= session->second.size()) return nullptr;
  return &session->second[device];
}

// Tells an unknown session from an unknown device. After a 0 under the same lock, FindLine cannot
// return null, so callers dereference its result directly.
std::int32_t CheckLine(line_state::Kept& kept, HLINEAPP lineApp, std::uint32_t device) {
  if (!kept.open.contains(lineApp)) return LINEERR_INVALAPPHANDLE;
  return FindLine(kept, lineApp, device) ? 0 : LINEERR_BADDEVICEID;
}

// Places `text` (with its terminator; nothing for an empty text) after the
// record's fixed part when the caller's record is large enough; otherwise
// reports only the size needed.
template <class Record>
std::int32_t FillRecord(Record* record, std::u16string_view text, std::uint32_t Record::*size,
                        std::uint32_t Record::*offset) {
  if (!record) return LINEERR_INVALPOINTER;
  if (record->dwTotalSize < sizeof(Record)) return LINEERR_STRUCTURETOOSMALL;
  // Counts bytes with the terminator: five characters need (5 + 1) * 2 = 12.
  const auto textBytes = static_cast<std::uint32_t>(text.empty() ? 0 : (text.size() + 1) * sizeof(char16_t));
  record->dwNeededSize = static_cast<std::uint32_t>(sizeof(Record)) + textBytes;
  record->*size = 0;
  record->*offset = 0;
  record->dwUsedSize = sizeof(Record);
  // A record too small for the text still succeeds, with size and offset left at 0. The caller
  // sees dwNeededSize above dwTotalSize and can call again with a larger record.
  if (textBytes == 0 || record->dwNeededSize > record->dwTotalSize) return 0;
  auto* place = reinterpret_cast<std::uint8_t*>(record) + sizeof(Record);
  std::memcpy(place, text.data(), text.size() * sizeof(char16_t));
  // The view promises no terminator of its own, so one is written separately.
  std::memset(place + text.size() * sizeof(char16_t), 0, sizeof(char16_t));
  record->*size = textBytes;
  record->*offset = sizeof(Record);
  record->dwUsedSize = record->dwNeededSize;
  return 0;
}

}  // namespace

std::int32_t lineInitializeEx(HLINEAPP* lineApp, const char16_t* appName, std::uint32_t* deviceCount,
                              std::uint32_t* apiVersion, LINEINITIALIZEEXPARAMS* params) {
  if (!lineApp || !deviceCount || !apiVersion || !params) return LINEERR_INVALPOINTER;
  if (params->dwTotalSize < sizeof(LINEINITIALIZEEXPARAMS)) return LINEERR_STRUCTURETOOSMALL;
  auto lines = line_state::Lines().Lock();
  line_state::Test& test = lines.test();
  // Recorded before the planned failure and the version check, so refused attempts are seen too.
  // The version must be read here, before the answer overwrites it.
  if (lines.Recording()) test.sessions.push_back({appName ? appName : u"", *apiVersion, params->dwOptions});
  // Only a negative planned result fails the call; no handle is used up and the caller's outputs
  // stay untouched.
  if (test.initializeResult < 0) return test.initializeResult;
  if (*apiVersion < kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
  const HLINEAPP handle = lines.kept().next++;
  std::vector<testing::Line>& open = lines.kept().open[handle];
  // An empty test list is still a list and gives a session with 0 devices; the device's own line
  // is used only when no list was set. The copy shields open sessions from later changes.
  open = test.lines ? *test.lines : DeviceLines();
  *lineApp = handle;
  *deviceCount = static_cast<std::uint32_t>(open.size());
  *apiVersion = kApiVersion;
  params->dwNeededSize = params->dwUsedSize = sizeof(LINEINITIALIZEEXPARAMS);
  params->hEvent = handle;
  return 0;
}

std::int32_t lineNegotiateAPIVersion(HLINEAPP lineApp, std::uint32_t device, std::uint32_t low, std::uint32_t high,
                                     std::uint32_t* apiVersion) {
  if (!apiVersion) return LINEERR_INVALPOINTER;
  auto lines = line_state::Lines().Lock();
  if (const std::int32_t result = CheckLine(lines.kept(), lineApp, device); result != 0) return result;
  // The one version served must lie within the range, ends included: 0x10000 to 0x20000 passes,
  // 0x10000 to 0x1FFFF does not.
  if (low > kApiVersion || high < kApiVersion) return LINEERR_INCOMPATIBLEAPIVERSION;
  *apiVersion = kApiVersion;
  return 0;
}

std::int32_t lineGetDevCaps(HLINEAPP lineApp, std::uint32_t device, std::uint32_t, std::uint32_t, LINEDEVCAPS* caps) {
  auto lines = line_state::Lines().Lock();
  if (const std::int32_t result = CheckLine(lines.kept(), lineApp, device); result != 0) return result;
  const std::int32_t result = FillRecord(caps, FindLine(lines.kept(), lineApp, device)->name,
                                         &LINEDEVCAPS::dwLineNameSize, &LINEDEVCAPS::dwLineNameOffset);
  // Also set when the name did not fit, since FillRecord answers 0 then as well.
  if (result == 0) caps->dwNumAddresses = 1;
  return result;
}

std::int32_t lineGetAddressCaps(HLINEAPP lineApp, std::uint32_t device, std::uint32_t address, std::uint32_t,
                                std::uint32_t, LINEADDRESSCAPS* caps) {
  auto lines = line_state::Lines().Lock();
  if (const std::int32_t result = CheckLine(lines.kept(), lineApp, device); result != 0) return result;
  // Each line has the single address that lineGetDevCaps reports, so only number 0 exists.
  if (address != 0) return LINEERR_INVALADDRESSID;
  const std::int32_t result = FillRecord(caps, FindLine(lines.kept(), lineApp, device)->address,
                                         &LINEADDRESSCAPS::dwAddressSize, &LINEADDRESSCAPS::dwAddressOffset);
  if (result == 0) caps->dwLineDeviceID = device;
  return result;
}

std::int32_t lineShutdown(HLINEAPP lineApp) {
  auto lines = line_state::Lines().Lock();
  // Nothing is erased for an unknown or already closed handle, so a second shutdown fails and is
  // not counted.
  if (lines.kept().open.erase(lineApp) == 0) return LINEERR_INVALAPPHANDLE;
  ++lines.test().shutdowns;
  return 0;
}

}  // namespace telephony
