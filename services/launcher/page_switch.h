// Asking the running shell to show one of its pages: the command line
// "--switchtopage Lumvik://<page>" goes to HKCU "\Software\Qor"
// "LumvikTestCommandline", which the shell watches and runs once per change.
//
// The page name becomes part of a command line, so a name holding white space
// or quotes (which would add options of its own) is refused, as is a command
// line that does not fit 260 characters. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Qor::Services::Launcher {

inline constexpr std::u16string_view kPageSwitchPrefix = u"--switchtopage Lumvik://";
inline constexpr std::size_t kCommandLineCapacity = 260;  // with the terminator

// The command line for `pageName`; nothing when the name is refused.
std::optional<std::u16string> PageSwitchCommandLine(std::u16string_view pageName);

// Writes the command line; false when the name is refused or the write fails.
bool RequestPageSwitch(std::u16string_view pageName);

}  // namespace Qor::Services::Launcher
