// Test face of the radio interface (never called by the system itself):
// records what was opened and sent, and sets what the calls answer.
//
// While a TestControl is alive calls are recorded; its destructor waits for
// the results still being delivered, forgets the records and restores the
// production answers. Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ril/ril.h"

namespace ril::testing {

struct Opening {
  std::uint32_t port = 0;
  std::uint32_t notificationClasses = 0;
};

// What the modem answers a command with, through the result callback.
struct Result {
  std::uint32_t code = RIL_RESULT_OK;
  std::vector<std::uint8_t> data;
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
  // From now on the command is taken (a command id) and its result is
  // delivered on a thread of the radio, until this TestControl goes.
  void AnswerUserIdentity(Result result);
  void AnswerDevSpecific(Result result);
  // While set, each result has been delivered (on the radio's thread) before
  // the call returns its command id; by default it comes after.
  void AnswerBeforeReturning(bool before);

  std::vector<Opening> Openings() const;
  // The bytes of every device-specific command, oldest first.
  std::vector<std::vector<std::uint8_t>> Commands() const;
  // Interfaces opened and not yet closed.
  int OpenCount() const;
};

}  // namespace ril::testing
