// The keyboard driver "KBD1:", the way the shell reaches it: opened by device
// name, driven with DeviceIoControl-shaped calls, closed again.
//
// The stand-in behind the name accepts one control code, the key event
// (kIoctlKeyEvent) with a single 32-bit input word (key << 16 | 1 when down),
// and fails every other code or buffer size. What the driver does with a key
// is its own: on Linux it only checks the call. Handles are plain numbers
// owned by the caller, who closes them. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace keyboard {

using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

inline constexpr std::u16string_view kDeviceName = u"KBD1:";
inline constexpr std::uint32_t kIoctlKeyEvent = 0xB201Cu;
inline constexpr std::uint32_t kOpenExisting = 3;
inline constexpr std::uint32_t kNormalAttributes = 0x80;

// Opens the driver of `deviceName` (compared without regard to case);
// kInvalidHandle for any other name or while the test face hides the device.
Handle CreateFile(std::u16string_view deviceName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                  std::uint32_t creation, std::uint32_t attributes);

// One control call; false when the handle is not open, the code or the
// buffers are not the driver's, or the test face fails the call.
bool DeviceIoControl(Handle device, std::uint32_t code, const void* inBuffer, std::uint32_t inSize, void* outBuffer,
                     std::uint32_t outSize, std::uint32_t* bytesReturned, void* overlapped);

// False for a handle that is not open.
bool CloseHandle(Handle device);

}  // namespace keyboard
