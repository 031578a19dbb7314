// Turning a shell icon into an engine image: the colour picture drawn at the
// asked size, with alpha 0 where the mask has any of its low 24 bits set and
// 255 elsewhere, handed to the engine as it is (a fully transparent icon stays
// transparent); or the same picture as a 32-bit bit-field bitmap file. Plain
// functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/shell/file_icon.h"
#include "services/launcher/launch_item.h"

namespace Qor::Services::Launcher {

// The bitmap file (14-byte file header, 40-byte header, three colour masks,
// rows bottom-up) of `icon` drawn at width x height.
std::vector<std::uint8_t> WrapIconAsBitmap(const shell::FileIcon& icon, std::uint32_t width, std::uint32_t height);

// The engine image of `icon`; null when the icon is empty or does not load.
IconPtr CreateImageFromIcon(const shell::FileIcon& icon, std::uint32_t width, std::uint32_t height);

}  // namespace Qor::Services::Launcher
