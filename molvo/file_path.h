// Where the engine finds a file it is given by name.
//
// The shell hands the engine device paths ("\Windows\Lumvik.kv"), "file://"
// locations and plain Linux paths; all of them end up as a Linux path here.
// Device paths go through the device root's mapping, so they cannot leave
// it. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace molvo {

// The Linux path of `name`; nothing for a device path that tries to leave the root.
std::optional<std::filesystem::path> ResolveFilePath(std::u16string_view name);

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace molvo
