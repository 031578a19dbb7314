/*
 * Turns the names the engine is given into Linux paths and reads files whole.
 */
#include "molvo/file_path.h"

#include <fstream>

#include "platform/device/device_path.h"
#include "platform/text/utf.h"

namespace molvo {

std::optional<std::filesystem::path> ResolveFilePath(std::u16string_view name) {
  constexpr std::u16string_view kFileScheme = u"file://";
  if (name.size() >= kFileScheme.size() && name.substr(0, kFileScheme.size()) == kFileScheme) {
    name.remove_prefix(kFileScheme.size());
    // "file:///home/x" keeps its leading slash; "file://\Windows\x" is a device path.
  }
  // Tested after the scheme is cut off, so a device path takes the mapping with or without it.
  if (!name.empty() && name.front() == u'\\') return device::MapPath(name);
  return std::filesystem::path(text::Utf16ToUtf8(name));
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // An empty file gives an empty vector; only a failed open or read gives nothing.
  if (file.bad()) return std::nullopt;
  return bytes;
}

}  // namespace molvo
