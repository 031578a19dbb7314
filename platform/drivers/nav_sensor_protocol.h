// The control codes, record sizes and event name of the navigation sensor's
// driver "NAV1:". QorAPI sends these; the stand-in driver answers them.
//
// Records travel little-endian in the in-buffer of each call; the driver
// writes its answers into that same buffer.
#pragma once

#include <cstdint>

namespace drivers::nav {

inline constexpr char16_t kDeviceName[] = u"NAV1:";
// Signalled (auto-reset) by the driver when a data record is ready.
inline constexpr char16_t kDataReadyEventName[] = u"QORNAV_EVENT_DATAREADY";

inline constexpr std::uint32_t kOpen = 0xA000C044;        // {window, receive flag, 0xFFFFFFFF}
inline constexpr std::uint32_t kClose = 0xA000C048;       // window
inline constexpr std::uint32_t kSetSetting = 0xA000C050;  // setting record
inline constexpr std::uint32_t kGetSetting = 0xA000C054;  // setting record
inline constexpr std::uint32_t kGetInfo = 0xA000C058;     // info record
inline constexpr std::uint32_t kGetData = 0xA000C05C;     // data record
inline constexpr std::uint32_t kGetMode = 0xA000C060;     // mode word
inline constexpr std::uint32_t kSetMode = 0xA000C064;     // {window, 255, mode word}

inline constexpr std::uint32_t kOpenParamsSize = 12;
inline constexpr std::uint32_t kModeParamsSize = 12;
inline constexpr std::uint32_t kInfoSize = 18;
inline constexpr std::uint32_t kSettingSize = 72;
inline constexpr std::uint32_t kDataSize = 12;
inline constexpr std::uint32_t kModeWordSize = 4;

}  // namespace drivers::nav
