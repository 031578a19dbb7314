// Starting other programs, the way the phone's process creation does it:
// a program name and one command line, no waiting.
//
// A device program name ("\Windows\calc.exe", "calc.exe", "calc") is looked
// up in the program table by its file name (without folder, without ".exe",
// case ignored). A mapped program is started with posix_spawnp and an argv
// array: the table's Linux command, then the arguments split from the command
// line. Nothing ever goes through a shell. An unmapped program is only
// recorded, which is what the shell does by default on a machine that has no
// such program. Every launch is recorded for the test face (test_control.h).
// A started program finds the device program name it was started as in its
// environment (LUMVIK_DEVICE_PROGRAM), so any process of the user can tell
// which device program another process runs (ProgramOfProcess).
//
// Children are reaped by a small waiter thread of their own. Thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process_handle.h"

namespace process {

// Creation flags of a launch, kept with the record. Only DETACHED_PROCESS
// changes how the program starts: it gets a session of its own (setsid), with
// no terminal and its own process group, so that nothing sent to this
// process, its group or its terminal (Ctrl+C, a hang-up) reaches it and it
// outlives this process however that one ends.
inline constexpr std::uint32_t DETACHED_PROCESS = 0x8;
inline constexpr std::uint32_t CREATE_NEW_CONSOLE = 0x10;

// Starts `program` with `commandLine`; true when it was started or only
// recorded, false when a mapped command could not be spawned.
bool Launch(std::u16string_view program, std::u16string_view commandLine, std::uint32_t creationFlags = 0);

// Starts `program` with `arguments` exactly as given: no argument is split
// or joined, whatever quotes or blanks it holds. The record's command line
// shows them quoted where needed, for reading only.
bool LaunchArguments(std::u16string_view program, const std::vector<std::u16string>& arguments,
                     std::uint32_t creationFlags = 0);

// Starts the Linux program at the absolute path `executable` (no table, no
// PATH search) with `arguments` exactly as given; false for a relative path or
// a program that could not be spawned.
bool LaunchExecutable(const std::string& executable, const std::vector<std::u16string>& arguments);

// Launch that also hands back the started program's process (CreateProcess);
// `process` is empty when the program was only recorded or not started.
struct Launched {
  bool started = false;
  std::optional<ProcessHandle> process;
};
Launched LaunchProcess(std::u16string_view program, std::u16string_view commandLine, std::uint32_t creationFlags = 0);

// Maps a device program name to a Linux command (its first entry is the
// executable, searched on PATH when it has no slash; the rest are leading
// arguments). A second call for the same name replaces the first.
void MapProgram(std::u16string_view program, std::vector<std::string> command);
void UnmapProgram(std::u16string_view program);

// The device program name (as it was started by) that the process runs: this
// process's own LUMVIK_DEVICE_PROGRAM, or the one another process of the user
// was started with. Empty for an unknown process or one not started as a
// device program, and for an instant after a launch returns, until the
// started program is running.
std::u16string ProgramOfProcess(std::uint32_t processId);

// The arguments of a command line: white space separates, double quotes group
// (and are dropped), a backslash before a double quote keeps the quote.
std::vector<std::string> SplitCommandLine(std::u16string_view commandLine);

}  // namespace process
