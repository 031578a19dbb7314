// The stand-in of the LED, ADC and display control driver "KLT1:".
//
// Set codes accept the 224-byte parameter block; read codes answer one byte
// (a reading the test face chooses, 0 by default). Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/drivers/driver.h"

namespace drivers {

class LedControlDriver final : public Driver {
 public:
  static LedControlDriver& Instance();

  bool Control(std::uint32_t code, ControlBuffers& buffers) override;
  void Reset() override;

  void SetReading(std::uint32_t readCode, std::uint8_t value);

 private:
  std::mutex lock_;
  std::map<std::uint32_t, std::uint8_t> readings_;
};

}  // namespace drivers
