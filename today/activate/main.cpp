// LumvikActivateToday: keeps the daily appointment and restarts the shell
// after the device woke up for it. The arguments form its command line.
#include <string>

#include "platform/text/utf.h"
#include "today/activate/activate_today.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  return today::RunActivateToday(text::Utf8ToUtf16(commandLine));
}
