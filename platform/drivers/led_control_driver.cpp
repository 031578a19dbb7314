/*
 * Plays the "KLT1:" driver without hardware: a call is checked for its block size, then sorted by
 * code. Set codes succeed without any effect, and read codes answer the byte that SetReading
 * stored for that same code.
 */
#include "platform/drivers/led_control_driver.h"

#include <algorithm>

#include "platform/drivers/led_control_protocol.h"

namespace drivers {

namespace {

constexpr std::uint32_t kSetCodes[] = {klt::kLedSetId,   klt::kLedSetPairs,     klt::kLedSetValues, klt::kLedStart,
                                       klt::kMiscSet,    klt::kAdcParameterSet, klt::kLcmSet,       klt::kSysLedSet,
                                       klt::kNavAutoSet, klt::kMfgTestSet,      klt::kLedOffsetSet};
constexpr std::uint32_t kReadCodes[] = {klt::kVersionRead, klt::kLedRead, klt::kBrightnessRead, klt::kAdcRead,
                                        klt::kAdcLevelRead};

bool IsOneOf(std::uint32_t code, std::span<const std::uint32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

LedControlDriver& LedControlDriver::Instance() {
  static LedControlDriver& driver = *new LedControlDriver;  // outlives exit-time users, as the handle table
  return driver;
}

bool LedControlDriver::Control(std::uint32_t code, ControlBuffers& buffers) {
  if (buffers.in.size() != klt::kParamBlockSize) return false;
  // The block's content is not read and the returned count stays 0.
  if (IsOneOf(code, kSetCodes)) return true;
  if (!IsOneOf(code, kReadCodes) || buffers.out.empty()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // A code with no stored reading is inserted here as 0, so even a read changes the map and needs
  // the lock.
  buffers.out[0] = readings_[code];
  buffers.returned = 1;
  return true;
}

void LedControlDriver::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  readings_.clear();
}

// The code is not checked; a value stored under anything but a read code is never answered.
void LedControlDriver::SetReading(std::uint32_t readCode, std::uint8_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  readings_[readCode] = value;
}

}  // namespace drivers
