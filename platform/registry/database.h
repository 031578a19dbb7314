// Where the registry keeps its data on this platform, and why it cannot when
// it cannot.
//
// The registry is one SQLite database, "registry.db" in the device root, with
// SQLite's "-wal" and "-shm" files beside it. Code that writes files under the
// device root keeps away from these; tools tell their user why the registry is
// unavailable. Thread-safe.
#pragma once

#include <array>
#include <filesystem>
#include <string>

namespace winreg {

// The database file and its two companions, in the current device root.
std::array<std::filesystem::path, 3> DatabaseFiles();

// Why the last attempt to open the database failed ("cannot open <file>:
// <reason>"); empty while the registry is open or before any attempt failed.
// A failed attempt is also written once to the debug output, and again only
// after the registry has been open in between.
std::string UnavailableReason();

}  // namespace winreg
