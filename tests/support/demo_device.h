// A private copy of the demo device for tests that run the shell on it.
//
// The copy leaves out SQLite's side files (-wal, -shm, -journal): they belong
// to whoever has a database open at that moment, may vanish while the copy
// runs, and a database copied without them is whole as of its last
// checkpoint. A file that vanishes during the copy is skipped.
#pragma once

#include <filesystem>

// Copies the source tree's demo/ to `to` (which must not exist yet).
void CopyDemoDevice(const std::filesystem::path& to);
