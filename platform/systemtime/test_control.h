// Test face of the system-time setter (never called by the system itself):
// every SetSystemTime call with its record, and a failure plan.
//
// While a TestControl is alive, calls are recorded; its destructor forgets
// them and the plan. Only one may be alive at a time. Thread-safe.
#pragma once

#include <vector>

#include "platform/locale/system_time.h"

namespace systemtime::testing {

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  std::vector<winlocale::SYSTEMTIME> Calls() const;
  // While set, SetSystemTime refuses every record.
  void FailSet(bool fail);
};

}  // namespace systemtime::testing
