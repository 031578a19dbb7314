// lumvik: the shell program. Its arguments form the command line (see
// app/commandline/command_line.h); a second start hands them to the running shell.
// "--help" or "-h" anywhere prints the options and exits, reaching no shell.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/application/application.h"
#include "app/commandline/command_line.h"
#include "app/commandline/command_line_splitter.h"
#include "app/crash/crash_handler.h"
#include "platform/process/process.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/protocol.h"
#include "platform/windows/termination_signals.h"
#include "platform/windows/window.h"
#include "programs/lumvik/script_module_list.h"
#include "programs/lumvik/startup.h"

namespace {

// The arguments as one line that the shell's splitter reads back into the
// same arguments, whatever quotes or backslashes they hold.
BString CommandLineOf(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(text::Utf8ToUtf16(argv[i]));
  return BString(Lumvik::JoinCommandLine(arguments).c_str());
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

void PrintHelp() {
  std::printf(
      "Usage: lumvik [options]\n"
      "Runs the shell on the device root ($LUMVIK_DEVICE_ROOT). While a shell runs, a second start hands\n"
      "its options to it and returns. An option's name may be shortened while it stays unambiguous.\n\n"
      "%s",
      Lumvik::DescribeOptions().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Scripts' print writes here: each line shows at once, and none is lost when the shell ends abruptly.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (AsksForHelp(argc, argv)) {
    PrintHelp();
    return 0;
  }
  win::BlockTerminationSignals();
  setenv("EGL_PLATFORM", "surfaceless", 0);
  process::MapProgram(tunedeck::protocol::kProgram, {LUMVIK_TUNEDECK_PROGRAM});
  win::WatchTerminationSignals();
  Lumvik::Crash::InstallCrashHandlers(nullptr);
  return Lumvik::RunShell(CommandLineOf(argc, argv), win::SW_SHOW, Lumvik::ShellScriptModules());
}
