// lumvik: the shell program. Its arguments form the command line (see
// app/commandline/command_line.h); a second start hands them to the running shell.
#include <cstdlib>
#include <string>

#include "app/application/application.h"
#include "app/crash/crash_handler.h"
#include "app/main/script_module_list.h"
#include "app/main/startup.h"
#include "app/main/termination_signals.h"
#include "platform/text/utf.h"
#include "platform/windows/window.h"

namespace {

// The arguments joined by spaces; an argument with a space is quoted.
BString CommandLineOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!line.empty()) line += ' ';
    line += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
  }
  return BString(text::Utf8ToUtf16(line).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Lumvik::BlockTerminationSignals();
  setenv("EGL_PLATFORM", "surfaceless", 0);
  Lumvik::WatchTerminationSignals();
  Lumvik::Crash::InstallCrashHandlers(nullptr);
  return Lumvik::RunShell(CommandLineOf(argc, argv), win::SW_SHOW, Lumvik::ShellScriptModules());
}
