// The shell's file icons and special folders, as the launcher asks for them.
//
// Special folders are device paths: the Start Menu is "\Windows\Start Menu"
// and its programs folder "\Windows\Start Menu\Programs". A shell icon is a
// square colour picture with its mask (both 0xAARRGGBB words, rows top-down);
// Linux gives no icons of its own, so only icons a test face sets are found.
// Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr int CSIDL_PROGRAMS = 2;
inline constexpr int CSIDL_STARTMENU = 11;

// The device path of a special folder; nothing for a folder the device lacks.
std::optional<std::u16string> SHGetSpecialFolderPath(int folder);

struct ShellIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> colour;  // width * height pixels
  std::vector<std::uint32_t> mask;    // non-zero low 24 bits: transparent
};

// The icon the shell shows for the file at a device path, if any.
std::optional<ShellIcon> SHGetFileInfoIcon(std::u16string_view devicePath);

// The size icons are drawn at (GetSystemMetrics SM_CXICON and SM_CYICON).
inline constexpr std::uint32_t kIconSize = 32;

}  // namespace shell
