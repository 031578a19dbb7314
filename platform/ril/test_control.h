// Test face of the radio interface (never called by the system itself):
// records what was opened and sent, and sets what the calls answer.
//
// While a TestControl is alive calls are recorded; its destructor forgets
// the records and restores the production answers. Only one may be alive at a
// time. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ril/ril.h"

namespace ril::testing {

struct Opening {
  std::uint32_t port = 0;
  std::uint32_t notificationClasses = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // What RIL_Initialize and RIL_DevSpecific answer from now on.
  void SetInitializeResult(HRESULT result);
  void SetDevSpecificResult(HRESULT result);

  std::vector<Opening> Openings() const;
  // The bytes of every device-specific command, oldest first.
  std::vector<std::vector<std::uint8_t>> Commands() const;
  // Interfaces opened and not yet closed.
  int OpenCount() const;
};

}  // namespace ril::testing
