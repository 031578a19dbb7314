// The shell's icon of a file (SHGetFileInfo with SHGFI_ICON, drawn with
// DrawIconEx): the icon's colour picture and its mask, as the two DIB
// sections would hold them after DI_NORMAL and DI_MASK.
//
// On Linux every existing file or folder under the device root has the
// shell's generic icon (a folder, a program or a document, told apart by
// kind and name); a path that names nothing has no icon. The test face
// (test_control.h) gives paths icons of its own, takes them away and counts
// the requests. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shell {

struct FileIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows top-down, one 32-bit word per pixel: 0x00RRGGBB in colour; in
  // mask any of the low 24 bits set where the icon is transparent.
  std::vector<std::uint32_t> colour;
  std::vector<std::uint32_t> mask;
};

// The icon of the file at device path `path`, drawn at width x height.
std::optional<FileIcon> GetFileIcon(std::u16string_view path, std::uint32_t width, std::uint32_t height);

}  // namespace shell
