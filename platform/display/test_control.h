// Test face of the display stand-in (never called by the system itself):
// sets the current rotation and records what was changed and sent.
//
// While a TestControl is alive calls are recorded; its destructor forgets
// the records and turns the screen back to DMDO_0. Only one may be alive at
// a time. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display/display_settings.h"

namespace display::testing {

struct SettingsChange {
  std::uint32_t orientation = 0;
  std::uint32_t flags = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Turns the screen as another program would.
  void SetOrientation(std::uint32_t orientation);
  std::uint32_t Orientation() const;

  // Applied orientation changes, oldest first (queries are not recorded).
  std::vector<SettingsChange> Changes() const;
  // Escape codes sent to the display driver, oldest first.
  std::vector<int> Escapes() const;
  // Device contexts handed out and not yet released.
  int OpenContexts() const;
};

}  // namespace display::testing
