// Test face of library loading (never called by the system itself): how
// many uses of each module are held, and a failure plan for loads.
//
// While a TestControl is alive, loads may be made to fail; its destructor
// forgets the plan. The use counts are the platform's own and are not reset.
// Only one may be alive at a time. Thread-safe.
#pragma once

#include <string_view>

namespace library::testing {

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Uses of the module named `name` that are loaded and not yet freed.
  int LoadedUses(std::u16string_view name) const;
  // While set, every LoadLibrary fails.
  void FailLoads(bool fail);
};

}  // namespace library::testing
