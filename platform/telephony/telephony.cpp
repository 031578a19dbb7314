#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/stand_in/stand_in.h"
#include "platform/telephony/device_sync.h"
#include "platform/telephony/dialup.h"
#include "platform/telephony/line_state.h"
#include "platform/telephony/test_control.h"
#include "platform/telephony/wireless.h"

namespace telephony {
namespace {

constexpr const char16_t* kPhoneKey = u"System\\State\\Phone";
constexpr const char16_t* kHardwareKey = u"System\\State\\Hardware";
constexpr const char16_t* kPowerStateKey = u"System\\CurrentControlSet\\Control\\Power\\State";
constexpr const char16_t* kWlanKey = u"Software\\Qor\\Linkdesk\\WLAN";
// The two bits have opposite senses: this one set means off, while kWifiOnBit set means on.
constexpr std::uint32_t kPhoneOffBit = 0x10;
constexpr std::uint32_t kWifiOnBit = 0x2;

struct Connection {
  HRASCONN handle;
  std::u16string deviceType;
  // When true, RasGetConnectStatus reports an error for this connection, yet it is still
  // enumerated and can still be hung up.
  bool statusFails;
};

struct TestState {
  // Without a value, ChangeRadioState writes to the registry; with one, it updates only these
  // entries.
  std::optional<std::vector<testing::Device>> devices;
  // For the results planned here only the sign counts as failure: a negative one stops the call,
  // and the radio calls return plain S_OK for the rest.
  HRESULT listResult = S_OK;
  HRESULT changeResult = S_OK;
  HRESULT wirelessStateResult = S_OK;
  std::vector<testing::RadioChange> radioChanges;
  std::vector<std::uint32_t> wirelessChanges;
  std::vector<Connection> connections;
  std::vector<std::u16string> hungUp;
  // Until SetConfigAnswer is called, DMProcessConfigXML therefore fails with E_NOTIMPL.
  HRESULT configResult = E_NOTIMPL;
  std::optional<std::u16string> configDocument;
  std::vector<std::u16string> configDocuments;
  std::vector<std::u16string> syncCalls;
};

struct ConnectionHandles {
  // Handles come from this count and not from the number of open connections, so hanging up
  // connection 1 while 2 is open does not give the next one handle 2 again.
  HRASCONN next = 1;
};

// The state is built on the first call, so it does not depend on the order in which other files'
// statics are initialised.
stand_in::StandIn<TestState, ConnectionHandles>& Services() {
  static stand_in::StandIn<TestState, ConnectionHandles> services;
  return services;
}

// A list record with the texts it points to.
struct DeviceNode {
  // Must stay the first member: callers hold only a pointer to the record, and FreeDeviceList
  // casts it back to the node.
  RDD record;
  std::u16string name;
};

// The result of the read is not looked at; the value starts as `fallback`, which is what comes
// back when the read stores nothing.
std::uint32_t ReadDword(const char16_t* key, const char16_t* name, std::uint32_t fallback) {
  std::uint32_t value = fallback;
  winreg::RegistryGetDWORD(winreg::HKEY_LOCAL_MACHINE, key, name, &value);
  return value;
}

// Reads the value and writes it back with one bit changed, so the other bits survive: 0x13 with
// bit 0x10 cleared becomes 0x03. A missing value starts from 0.
void WriteBit(const char16_t* key, const char16_t* name, std::uint32_t bit, bool set) {
  const std::uint32_t value = ReadDword(key, name, 0);
  winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, key, name, set ? (value | bit) : (value & ~bit));
}

std::u16string WlanName() {
  char16_t name[260] = {};
  if (winreg::RegistryGetString(winreg::HKEY_LOCAL_MACHINE, kWlanKey, u"DeviceName", name, 260) != winreg::S_OK ||
      name[0] == u'\0') {
    return kDefaultWlanName;
  }
  return name;
}

// With both values missing, each reads as 0, which gives a phone that is on and a wireless LAN
// that is off.
std::vector<testing::Device> RegistryDevices() {
  return {
      {u"Phone", RADIODEVICES_PHONE, (ReadDword(kPhoneKey, u"Status", 0) & kPhoneOffBit) ? 0u : 1u},
      {WlanName(), RADIODEVICES_MANAGED, (ReadDword(kHardwareKey, u"WiFi", 0) & kWifiOnBit) ? 1u : 0u},
  };
}

// The inverse of RegistryDevices, so the phone's bit is set for state 0 and the LAN's bit for any
// other state. A device of another type changes nothing.
void ApplyToRegistry(const RDD& device, std::uint32_t state) {
  if (device.DeviceType == RADIODEVICES_PHONE) {
    WriteBit(kPhoneKey, u"Status", kPhoneOffBit, state == 0);
  } else if (device.DeviceType == RADIODEVICES_MANAGED) {
    WriteBit(kHardwareKey, u"WiFi", kWifiOnBit, state != 0);
  }
}

// Copies the text with its terminator into malloc memory, which whoever receives it must release
// with free. Null means the allocation failed.
char16_t* CopyToHeap(const std::u16string& text) {
  auto* copy = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return copy;
}

// Cuts the text to what fits and always terminates it: a field of 4 units given "modem" holds
// "mod" and the terminator.
template <std::size_t N>
void CopyField(const std::u16string& text, char16_t (&field)[N]) {
  const std::size_t count = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), count * sizeof(char16_t));
  field[count] = u'\0';
}

}  // namespace

HRESULT GetWirelessDevices(RDD** list, std::uint32_t flags) {
  if (!list || flags != 0) return E_INVALIDARG;
  *list = nullptr;
  std::vector<testing::Device> devices;
  {
    // The lock covers only the copying of the plan; the registry is read and the list built after
    // it is released.
    auto services = Services().Lock();
    const TestState& state = services.test();
    if (state.listResult < 0) return state.listResult;
    if (state.devices) devices = *state.devices;
  }
  if (devices.empty()) devices = RegistryDevices();
  // `tail` points at the link to fill next, first the caller's pointer and then each record's
  // pNext, so the list keeps the order of `devices`.
  RDD** tail = list;
  for (const testing::Device& device : devices) {
    auto* node = new DeviceNode{{}, device.name};
    // The record points into the node's own string, so the texts live exactly as long as the node,
    // and a node must not be copied or moved once linked.
    node->record = RDD{node->name.c_str(), node->name.c_str(), device.state, device.state, device.type, nullptr};
    *tail = &node->record;
    tail = &node->record.pNext;
  }
  return S_OK;
}

HRESULT ChangeRadioState(RDD* device, std::uint32_t newState, SAVEACTION) {
  if (!device || newState > 1) return E_INVALIDARG;
  bool standIns = false;
  {
    auto services = Services().Lock();
    TestState& state = services.test();
    // Recorded before the planned failure is checked, so refused attempts show up in RadioChanges
    // too.
    if (services.Recording()) state.radioChanges.push_back({device->pszDeviceName, newState});
    if (state.changeResult < 0) return state.changeResult;
    standIns = state.devices.has_value();
    if (standIns) {
      for (testing::Device& stored : *state.devices) {
        // Name and type must both match, and the name is compared with case. When nothing matches,
        // the call still succeeds and updates the caller's record.
        if (stored.name == device->pszDeviceName && stored.type == device->DeviceType) stored.state = newState;
      }
    }
  }
  if (!standIns) ApplyToRegistry(*device, newState);
  device->dwState = newState;
  device->dwDesired = newState;
  return S_OK;
}

void FreeDeviceList(RDD* list) {
  while (list) {
    // The link is read before the delete, because it lies inside the node being freed.
    RDD* next = list->pNext;
    delete reinterpret_cast<DeviceNode*>(list);  // the record is the node's first member
    list = next;
  }
}

HRESULT GetWirelessState(std::uint32_t* on) {
  if (!on) return E_INVALIDARG;
  {
    auto services = Services().Lock();
    if (services.test().wirelessStateResult < 0) return services.test().wirelessStateResult;
  }
  *on = ReadDword(kPowerStateKey, u"Wireless", 1) != 0 ? 1 : 0;
  return S_OK;
}

HRESULT SetWirelessState(std::uint32_t on) {
  {
    auto services = Services().Lock();
    // The record keeps the caller's number while the registry gets 0 or 1: a call with 5 is
    // recorded as 5 and stored as 1.
    if (services.Recording()) services.test().wirelessChanges.push_back(on);
    if (services.test().wirelessStateResult < 0) return services.test().wirelessStateResult;
  }
  const HRESULT written =
      winreg::RegistrySetDWORD(winreg::HKEY_LOCAL_MACHINE, kPowerStateKey, u"Wireless", on != 0 ? 1 : 0);
  return written == winreg::S_OK ? S_OK : E_FAIL;
}

// The caller sets dwSize in the first record, even when no connection is open. If the buffer is
// too small, `*bytes` receives the size needed, `*count` stays as it was, and the caller can retry
// with a larger buffer.
std::uint32_t RasEnumConnections(RASCONN* connections, std::uint32_t* bytes, std::uint32_t* count) {
  if (!connections || !bytes || !count) return ERROR_INVALID_HANDLE;
  if (connections[0].dwSize != sizeof(RASCONN)) return ERROR_INVALID_SIZE;
  auto services = Services().Lock();
  TestState& state = services.test();
  const auto needed = static_cast<std::uint32_t>(state.connections.size() * sizeof(RASCONN));
  if (*bytes < needed) {
    *bytes = needed;
    return ERROR_BUFFER_TOO_SMALL;
  }
  for (std::size_t i = 0; i < state.connections.size(); ++i) {
    connections[i] = RASCONN{sizeof(RASCONN), state.connections[i].handle, {}};
  }
  *count = static_cast<std::uint32_t>(state.connections.size());
  return 0;
}

std::uint32_t RasGetConnectStatus(HRASCONN connection, RASCONNSTATUS* status) {
  if (!status || status->dwSize != sizeof(RASCONNSTATUS)) return ERROR_INVALID_SIZE;
  auto services = Services().Lock();
  TestState& state = services.test();
  for (const Connection& open : state.connections) {
    if (open.handle != connection) continue;
    if (open.statusFails) return ERROR_INVALID_HANDLE;
    status->rasconnstate = 0;
    status->dwError = 0;
    // A connection has only its device type as text, so it serves as the device name as well.
    CopyField(open.deviceType, status->szDeviceType);
    CopyField(open.deviceType, status->szDeviceName);
    return 0;
  }
  return ERROR_INVALID_HANDLE;
}

std::uint32_t RasHangUp(HRASCONN connection) {
  auto services = Services().Lock();
  TestState& state = services.test();
  for (auto it = state.connections.begin(); it != state.connections.end(); ++it) {
    if (it->handle != connection) continue;
    // The type is saved before the erase, which destroys the element and invalidates the iterator;
    // the loop is left at once for the same reason.
    state.hungUp.push_back(it->deviceType);
    state.connections.erase(it);
    return 0;
  }
  return ERROR_INVALID_HANDLE;
}

HRESULT StartSync() {
  auto services = Services().Lock();
  TestState& state = services.test();
  if (services.Recording()) state.syncCalls.push_back(u"start");
  return S_OK;
}

HRESULT StopSync() {
  auto services = Services().Lock();
  TestState& state = services.test();
  if (services.Recording()) state.syncCalls.push_back(u"stop");
  return S_OK;
}

// On success `*result` is a heap copy that the caller owns, or null when no document is planned.
// It is null after every failure past the argument check.
HRESULT DMProcessConfigXML(const char16_t* document, std::uint32_t flags, char16_t** result) {
  if (!document || !result) return E_INVALIDARG;
  *result = nullptr;
  auto services = Services().Lock();
  TestState& state = services.test();
  if (services.Recording()) state.configDocuments.emplace_back(document);
  if (state.configResult < 0 || !state.configDocument) return state.configResult;
  *result = CopyToHeap(*state.configDocument);
  return *result ? state.configResult : E_FAIL;
}

namespace testing {

TestControl::TestControl() {
  Services().StartRecording();
  line_state::Lines().StartRecording();
}

// Resets the two states in the reverse of the order in which the constructor started them.
TestControl::~TestControl() {
  line_state::Lines().Reset();
  Services().Reset();
}

void TestControl::SetDevices(std::vector<Device> devices) { Services().Lock().test().devices = std::move(devices); }

std::vector<Device> TestControl::Devices() const {
  return Services().Lock().test().devices.value_or(std::vector<Device>{});
}

void TestControl::SetDeviceListResult(HRESULT result) { Services().Lock().test().listResult = result; }

void TestControl::SetChangeResult(HRESULT result) { Services().Lock().test().changeResult = result; }

void TestControl::SetWirelessStateResult(HRESULT result) { Services().Lock().test().wirelessStateResult = result; }

std::vector<RadioChange> TestControl::RadioChanges() const { return Services().Lock().test().radioChanges; }

std::vector<std::uint32_t> TestControl::WirelessStateChanges() const {
  return Services().Lock().test().wirelessChanges;
}

void TestControl::AddConnection(std::u16string deviceType, bool statusFails) {
  auto services = Services().Lock();
  services.test().connections.push_back({services.kept().next++, std::move(deviceType), statusFails});
}

std::vector<std::u16string> TestControl::HungUp() const { return Services().Lock().test().hungUp; }

void TestControl::SetConfigAnswer(HRESULT result, std::optional<std::u16string> document) {
  // Result and document are set under one lock, so a concurrent DMProcessConfigXML never sees a
  // new result with an old document.
  auto services = Services().Lock();
  services.test().configResult = result;
  services.test().configDocument = std::move(document);
}

std::vector<std::u16string> TestControl::ConfigDocuments() const { return Services().Lock().test().configDocuments; }

std::vector<std::u16string> TestControl::SyncCalls() const { return Services().Lock().test().syncCalls; }

void TestControl::SetLines(std::vector<Line> lines) { line_state::Lines().Lock().test().lines = std::move(lines); }

void TestControl::SetLineInitializeResult(std::int32_t result) {
  line_state::Lines().Lock().test().initializeResult = result;
}

std::vector<LineSession> TestControl::LineSessions() const { return line_state::Lines().Lock().test().sessions; }

int TestControl::LineShutdowns() const { return line_state::Lines().Lock().test().shutdowns; }

}  // namespace testing
}  // namespace telephony
