// Test face of the Bluetooth radio (never called by the system itself): the
// modes that BthSetMode was asked for, and a failure plan.
//
// While a TestControl is alive, calls are recorded (failed ones too); its
// destructor forgets them. Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace bluetooth::testing {

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  std::vector<std::uint32_t> ModeCalls() const;
  // While set, BthSetMode fails with ERROR_SERVICE_NOT_ACTIVE and changes nothing.
  void FailSetMode(bool fail);
};

}  // namespace bluetooth::testing
