// The device root and the mapping of device paths to files under it.
//
// Everything the phone holds lives under one folder, the device root: the
// LUMVIK_DEVICE_ROOT environment variable, else the demo device of the
// source tree. A device path ("\Windows\lumvik.xml", "qor\databases\cities.db")
// names a file under it: backslashes and slashes both separate, names match
// existing entries without regard to case, and ".." is refused. Links are
// followed only while they stay under the root: a path through a link that
// leads out of it (or through a loop of links) maps to nothing, so no device
// path can reach a file outside the root. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace device {

std::filesystem::path Root();

// Test face: points the root somewhere else (an empty path restores the default).
void SetRoot(const std::filesystem::path& root);

// The Linux path of a device path, or nothing when it names ".." anywhere or
// a link on the way leads out of the root. The folders of the result are the
// real ones a link leads to; the last entry keeps its own name, a link too,
// once it is known to stay under the root. Missing entries keep the spelling
// they were given.
std::optional<std::filesystem::path> MapPath(std::u16string_view devicePath);

// Replaces the device file at `devicePath` with `contents`, whole: they are
// written under a temporary name beside it (its folder made when missing) and
// renamed over it, so a reader in any process sees the old file or the new
// one, never a part. False, with the file as it was and no temporary left,
// when the path maps to nothing or a step fails.
bool ReplaceFile(std::u16string_view devicePath, std::string_view contents);

// The device form ("\a\b") of a Linux path under the root; nothing outside it.
std::optional<std::u16string> ToDevicePath(const std::filesystem::path& path);

}  // namespace device
