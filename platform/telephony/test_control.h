// Test face of the radios, dial-up connections, device services and
// telephony lines (never called by the system itself): records what was
// asked and sets what the calls report.
//
// While a TestControl is alive, calls are recorded; its destructor forgets
// records, plans, stand-in devices and connections. Only one may be alive at
// a time. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/telephony/device_sync.h"
#include "platform/telephony/dialup.h"
#include "platform/telephony/tapi.h"
#include "platform/telephony/wireless.h"

namespace telephony::testing {

struct Device {
  std::u16string name;
  RADIODEVTYPE type = RADIODEVICES_PHONE;
  std::uint32_t state = 1;
};

struct RadioChange {
  std::u16string name;
  std::uint32_t state = 0;
};

// A telephony line device: its name and the text of its address 0.
struct Line {
  std::u16string name;
  std::u16string address;
};

// One lineInitializeEx call.
struct LineSession {
  std::u16string appName;
  std::uint32_t apiVersion = 0;
  std::uint32_t options = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Replaces the devices read from the registry by these (changes update them).
  void SetDevices(std::vector<Device> devices);
  std::vector<Device> Devices() const;
  // Failure plans: a negative result makes the call fail without effect.
  void SetDeviceListResult(HRESULT result);
  void SetChangeResult(HRESULT result);
  void SetWirelessStateResult(HRESULT result);  // both GetWirelessState and SetWirelessState
  std::vector<RadioChange> RadioChanges() const;
  std::vector<std::uint32_t> WirelessStateChanges() const;

  // Open dial-up connections; a connection whose status query fails keeps its
  // device type unread.
  void AddConnection(std::u16string deviceType, bool statusFails = false);
  std::vector<std::u16string> HungUp() const;  // device types of hung-up connections

  // What DMProcessConfigXML answers: a result and, on success, the document
  // (none: success without a document).
  void SetConfigAnswer(HRESULT result, std::optional<std::u16string> document);
  std::vector<std::u16string> ConfigDocuments() const;
  // "start" and "stop" for each synchronisation call.
  std::vector<std::u16string> SyncCalls() const;

  // Replaces the device's telephony lines by these, in device order.
  void SetLines(std::vector<Line> lines);
  // A negative result makes lineInitializeEx fail with it.
  void SetLineInitializeResult(std::int32_t result);
  std::vector<LineSession> LineSessions() const;
  // Successful lineShutdown calls.
  int LineShutdowns() const;
};

}  // namespace telephony::testing
