// Feeds arbitrary bytes to the movie manifest reader: every input is either
// refused with a ManifestError or becomes movie content; nothing may crash,
// overflow the stack or leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "molvo/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const molvo::MovieContent content = molvo::ParseManifest(std::vector<std::uint8_t>(data, data + size), "/movies");
    for (const molvo::CharacterEntry& character : content.characters) {
      if (character.name.length() == 0) __builtin_trap();  // a character is always named
    }
  } catch (const molvo::ManifestError&) {
  }
  return 0;
}
