/*
 * Answers icon requests with a simple picture drawn in memory, unless a test has set an answer for
 * that path. GetFileIcon counts the request and searches the shared overrides under their lock,
 * then lets the lock go before it looks at the disk. The testing functions change the same
 * overrides under the same lock.
 */
#include "platform/shell/file_icon.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/device/device_path.h"
#include "platform/shell/test_control.h"
#include "platform/text/case.h"

namespace shell {

namespace {

constexpr std::uint32_t kTransparent = 0xFFFFFF;

struct Overrides {
  std::mutex lock;
  // An entry holding nullopt makes the path iconless, while a path with no entry falls through to
  // the disk.
  std::map<std::u16string, std::optional<FileIcon>> icons;
  int requests = 0;
};

Overrides& TheOverrides() {
  static Overrides overrides;
  return overrides;
}

bool IsProgram(const std::filesystem::path& file) {
  return text::EqualIgnoringCase(file.extension().u16string(), u".exe");
}

// A rounded square with a one-pixel border in the colour of the kind.
FileIcon GenericIcon(std::uint32_t colour, std::uint32_t width, std::uint32_t height) {
  // Every pixel starts transparent; the loop clears the mask only where the square is drawn.
  FileIcon icon{width, height, std::vector<std::uint32_t>(std::size_t{width} * height, 0),
                std::vector<std::uint32_t>(std::size_t{width} * height, kTransparent)};
  // At 32 x 32 the inset is 4, so x and y run from 4 to 27 and the square is 24 pixels wide.
  const std::uint32_t inset = std::max(1u, std::min(width, height) / 8);
  for (std::uint32_t y = inset; y + inset < height; ++y) {
    for (std::uint32_t x = inset; x + inset < width; ++x) {
      const bool corner = (x == inset || x + inset + 1 == width) && (y == inset || y + inset + 1 == height);
      if (corner) continue;
      const bool border = x == inset || y == inset || x + inset + 1 == width || y + inset + 1 == height;
      icon.colour[std::size_t{y} * width + x] = border ? 0x202020 : colour;
      icon.mask[std::size_t{y} * width + x] = 0;
    }
  }
  return icon;
}

}  // namespace

std::optional<FileIcon> GetFileIcon(std::u16string_view path, std::uint32_t width, std::uint32_t height) {
  {
    Overrides& overrides = TheOverrides();
    std::lock_guard guard(overrides.lock);
    ++overrides.requests;
    // The match is exact, case included, and the icon comes back in its own size whatever width
    // and height ask for.
    if (auto found = overrides.icons.find(std::u16string(path)); found != overrides.icons.end()) return found->second;
  }
  if (width == 0 || height == 0) return std::nullopt;
  const auto file = device::MapPath(path);
  std::error_code error;
  if (!file || !std::filesystem::exists(*file, error)) return std::nullopt;
  // Folders are told apart first, so a folder named "x.exe" still gets the folder colour.
  if (std::filesystem::is_directory(*file, error)) return GenericIcon(0xF0C040, width, height);
  return GenericIcon(IsProgram(*file) ? 0x3070E0 : 0xF0F0F0, width, height);
}

namespace testing {

void SetFileIcon(std::u16string path, std::optional<FileIcon> icon) {
  std::lock_guard guard(TheOverrides().lock);
  TheOverrides().icons[std::move(path)] = std::move(icon);
}

int FileIconRequests() {
  std::lock_guard guard(TheOverrides().lock);
  return TheOverrides().requests;
}

void ResetFileIcons() {
  std::lock_guard guard(TheOverrides().lock);
  TheOverrides().icons.clear();
  TheOverrides().requests = 0;
}

}  // namespace testing

}  // namespace shell
