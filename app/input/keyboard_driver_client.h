// Hands keys the movie did not consume (the phone's talk and end keys) back
// to the keyboard driver "KBD1:".
//
// The device is opened and closed for every call; failures are written to
// the debug output and answered with false. Any thread.
#pragma once

#include <cstdint>

namespace Lumvik {

// The key event word: the key in the upper 16 bits, 1 in the lower when down.
std::uint32_t KeyboardDriverWord(std::uint32_t key, bool down);

// Sends the key event control code with that word; true on success.
bool SendKeyToKeyboardDriver(std::uint32_t key, bool down);

// One control call on a freshly opened "KBD1:"; true on success.
bool KeyboardDriverIoControl(std::uint32_t controlCode, const void* input, std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize);

}  // namespace Lumvik
