// The record of the shell's counted launches under HKCU "Software\Qor\Lumvik":
// "LastLaunch" (REG_BINARY, 8 bytes, a local FILETIME; 0 means none) and
// "LaunchCounter" (DWORD). Every call opens the key afresh; a value that
// cannot be read gives 0. Any thread.
#pragma once

#include <cstdint>

namespace today {

// The local time now as a FILETIME value (100 ns units since 1601).
std::uint64_t LocalFileTimeNow();

std::uint64_t ReadLastLaunch();
// Creates the key when missing, writes the 8 bytes and flushes.
bool SaveLastLaunch(std::uint64_t fileTime);

std::uint32_t ReadLaunchCounter();
bool SaveLaunchCounter(std::uint32_t count);

}  // namespace today
