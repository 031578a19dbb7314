// Test face of the SIM stand-in (never called by the system itself): makes
// opening fail, sets what the locked-state read answers in place of the
// device's state file, and tells how many handles are open.
//
// Only one Control lives at a time; when it goes, the answers and failure
// plans are forgotten. Thread-safe.
#pragma once

#include <cstdint>

#include "platform/cellcore/sim.h"

namespace cellcore::testing {

class Control {
 public:
  Control();
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // While set, every SimInitialize fails with E_FAIL.
  void FailOpening(bool fail);
  // SimGetPhoneLockedState answers `result`, and `lockedState` with S_OK,
  // from now on, whatever the state file holds.
  void AnswerLockedState(HRESULT result, std::uint32_t lockedState);
  // Handles opened and not yet closed.
  int OpenHandles() const;
};

}  // namespace cellcore::testing
