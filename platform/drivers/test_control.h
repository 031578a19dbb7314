// The test face of the driver layer: records the control calls that reach the
// drivers, makes devices disappear or a chosen call fail, and plays the
// sensor (data records, readings, its information record).
//
// While a TestControl is alive every control call is recorded; its
// destructor forgets the records and failure plans and puts the stand-in
// drivers back to their state at load time. Only one may be alive at a time.
// Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace drivers::testing {

struct ControlCall {
  std::u16string device;
  std::uint32_t code = 0;
  std::vector<std::uint8_t> in;  // the in-buffer as the caller sent it
  std::uint32_t outSize = 0;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Calls recorded so far for one device (the failed one included), oldest first.
  std::vector<ControlCall> Calls(std::u16string_view device) const;
  void ClearCalls();
  // Successful CreateFile calls for the device since this face was made.
  int OpenCount(std::u16string_view device) const;

  // While missing, CreateFile of the device fails.
  void SetDeviceMissing(std::u16string_view device, bool missing);
  // The n-th control call to the device from now on (1 = the next) fails
  // without reaching the driver.
  void FailNthCall(std::u16string_view device, int n);

  // The navigation sensor: queue a 12-byte data record (signals the
  // data-ready event), set the information record it answers, read the mode
  // word and the window it was opened for.
  void InjectNavRecord(const std::array<std::uint8_t, 12>& record);
  void SetNavInfo(const std::array<std::uint8_t, 18>& info);
  std::uint32_t NavMode() const;
  // Posts a sensor message (wheel, slide, button) to the window that opened
  // the sensor with its receive flag set; false when there is none.
  bool PostNavMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
  std::uint32_t NavWindow() const;

  // The byte that a read code of "KLT1:" answers.
  void SetLedControlReading(std::uint32_t readCode, std::uint8_t value);
};

}  // namespace drivers::testing
