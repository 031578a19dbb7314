// Where the production face of the driver layer asks the test face what to
// do. Outside a test (no TestControl alive) every hook answers "go on".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drivers::hooks {

// True when the test face has taken the device away.
bool DeviceMissing(std::u16string_view deviceName);
void NoteOpen(std::u16string_view deviceName);
// Records the call; false when the test face wants it to fail.
bool NoteControlCall(std::u16string_view deviceName, std::uint32_t code, std::span<const std::uint8_t> in,
                     std::uint32_t outSize);

}  // namespace drivers::hooks
