// The control codes and parameter block size of the LED, ADC and display
// control driver "KLT1:". Every call carries the whole parameter block as its
// in-buffer; the read codes answer one byte in the out-buffer.
#pragma once

#include <cstdint>

namespace drivers::klt {

inline constexpr char16_t kDeviceName[] = u"KLT1:";
inline constexpr std::uint32_t kParamBlockSize = 224;

// Device type 0xB, function 3000 and up, buffered, any access.
constexpr std::uint32_t ControlCode(std::uint32_t function) { return (0xBu << 16) | (function << 2); }

inline constexpr std::uint32_t kLedSetId = ControlCode(3000);      // 0xB2EE0
inline constexpr std::uint32_t kLedSetPairs = ControlCode(3001);   // 0xB2EE4
inline constexpr std::uint32_t kLedSetValues = ControlCode(3002);  // 0xB2EE8
inline constexpr std::uint32_t kLedStart = ControlCode(3003);      // 0xB2EEC
inline constexpr std::uint32_t kMiscSet = ControlCode(3004);       // 0xB2EF0
inline constexpr std::uint32_t kAdcParameterSet = ControlCode(3005);
inline constexpr std::uint32_t kLcmSet = ControlCode(3006);
inline constexpr std::uint32_t kVersionRead = ControlCode(3007);  // 0xB2EFC
inline constexpr std::uint32_t kLedRead = ControlCode(3009);      // 0xB2F04
inline constexpr std::uint32_t kBrightnessRead = ControlCode(3011);
inline constexpr std::uint32_t kAdcRead = ControlCode(3012);       // 0xB2F10
inline constexpr std::uint32_t kSysLedSet = ControlCode(3031);     // 0xB2F5C
inline constexpr std::uint32_t kNavAutoSet = ControlCode(3034);    // 0xB2F68
inline constexpr std::uint32_t kAdcLevelRead = ControlCode(3037);  // 0xB2F74
inline constexpr std::uint32_t kMfgTestSet = ControlCode(3040);    // 0xB2F80
inline constexpr std::uint32_t kLedOffsetSet = ControlCode(3043);  // 0xB2F8C

static_assert(kLedSetId == 0xB2EE0 && kLcmSet == 0xB2EF8 && kBrightnessRead == 0xB2F0C);
static_assert(kSysLedSet == 0xB2F5C && kNavAutoSet == 0xB2F68 && kAdcLevelRead == 0xB2F74);
static_assert(kMfgTestSet == 0xB2F80 && kLedOffsetSet == 0xB2F8C && kAdcParameterSet == 0xB2EF4);

}  // namespace drivers::klt
