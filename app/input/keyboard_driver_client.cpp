/*
 * Packs a key and its direction into one word and sends it to the keyboard device in a single
 * control call. SendKeyToKeyboardDriver builds the word and leaves opening, error output and
 * closing to KeyboardDriverIoControl, which keeps no state between calls.
 */
#include "app/input/keyboard_driver_client.h"

#include "platform/debug/debug_output.h"
#include "platform/keyboard/keyboard_driver.h"

namespace Lumvik {

// Key 114 (0x72) going down gives 0x00720001 and its release 0x00720000. Bits of the key above the
// lower 16 are lost in the shift.
std::uint32_t KeyboardDriverWord(std::uint32_t key, bool down) { return (key << 16) | (down ? 1u : 0u); }

bool SendKeyToKeyboardDriver(std::uint32_t key, bool down) {
  const std::uint32_t word = KeyboardDriverWord(key, down);
  return KeyboardDriverIoControl(keyboard::kIoctlKeyEvent, &word, sizeof word, nullptr, 0);
}

bool KeyboardDriverIoControl(std::uint32_t controlCode, const void* input, std::uint32_t inputSize, void* output,
                             std::uint32_t outputSize) {
  const keyboard::Handle device =
      keyboard::CreateFile(keyboard::kDeviceName, 0, 0, keyboard::kOpenExisting, keyboard::kNormalAttributes);
  if (device == keyboard::kInvalidHandle) {
    debugout::Write(u"Error: Cannot open KBD1:\r\n");
    return false;
  }
  const bool succeeded =
      keyboard::DeviceIoControl(device, controlCode, input, inputSize, output, outputSize, nullptr, nullptr);
  if (!succeeded) debugout::Write(u"Error: KBD1 ioctl failed\r\n");
  // Reached after success and failure alike, so a failed call does not leave the device open.
  keyboard::CloseHandle(device);
  return succeeded;
}

}  // namespace Lumvik
