// Opening a file of the device for the user, the way the shell's "Open"
// does it, without ever going through a command interpreter:
// - a program (".exe") starts through the program table with no arguments;
// - a shortcut (".lnk", our own small format below) starts its target with
//   its arguments, each handed over exactly as written;
// - any other file is a document: the program its extension is registered to
//   in the document table starts with the document's Linux path as its one
//   argument; a document of no registered kind is not opened.
//
// A shortcut is UTF-8 text: the first line is the target, each further line
// one argument, taken whole (blanks and quotes included). A target that
// starts with '/' is a Linux program named by its absolute path; any other
// target is a device program name (or a device path, opened as above).
//
// Children are reaped by platform/process. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Qor::Services::Launcher {

struct Shortcut {
  std::u16string target;
  std::vector<std::u16string> arguments;
};

// The shortcut at a device path; nothing when it cannot be read or names no target.
std::optional<Shortcut> ReadShortcut(std::u16string_view devicePath);

// Opens the file at `devicePath`; false when nothing was started or recorded.
bool OpenForUser(std::u16string_view devicePath);

}  // namespace Qor::Services::Launcher
