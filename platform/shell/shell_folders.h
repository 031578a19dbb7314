// The shell's special folders, as the launcher asks for them: device paths,
// the Start Menu "\Windows\Start Menu" and its programs folder
// "\Windows\Start Menu\Programs". Thread-safe.
#pragma once

#include <optional>
#include <string>

namespace shell {

inline constexpr int CSIDL_PROGRAMS = 2;
inline constexpr int CSIDL_STARTMENU = 11;

// The device path of a special folder; nothing for a folder the device lacks.
std::optional<std::u16string> SHGetSpecialFolderPath(int folder);

}  // namespace shell
