// The test face of the keyboard driver: records each control call with its
// input words, counts opens and closes, hides the device or fails the next
// control call.
//
// While a TestControl is alive calls are recorded; its destructor forgets
// them and puts the driver back to normal. Only one may be alive at a time.
// Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace keyboard::testing {

struct KeyboardCall {
  std::uint32_t code = 0;
  std::vector<std::uint32_t> words;  // the in-buffer read as 32-bit words
  std::uint32_t outSize = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  std::vector<KeyboardCall> Calls() const;  // oldest first, failed ones included
  int OpenCount() const;
  int CloseCount() const;
  int OpenHandleCount() const;

  // While missing, CreateFile of "KBD1:" fails.
  void SetDeviceMissing(bool missing);
  // The next control call fails without reaching the driver.
  void FailNextCall();
};

}  // namespace keyboard::testing
