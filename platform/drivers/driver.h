// The inside of the driver layer: what one stand-in driver implements and how
// the layer finds the built-in ones by device name.
//
// A driver is a process-wide object that serialises its own state; Control
// may be called from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drivers {

// The buffers of one control call. A driver that writes into the out-buffer
// sets `returned` to the number of bytes written.
struct ControlBuffers {
  std::span<std::uint8_t> in;
  std::span<std::uint8_t> out;
  std::uint32_t returned = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  // Carries out one control code; false fails the call.
  virtual bool Control(std::uint32_t code, ControlBuffers& buffers) = 0;
  // Back to the state at load time (for the test face).
  virtual void Reset() = 0;
};

// The built-in driver of a device name (compared without regard to case), or null.
Driver* FindDriver(std::u16string_view deviceName);

}  // namespace drivers
