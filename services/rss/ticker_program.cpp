/*
 * Launches the ticker program by name, or does nothing when the name is empty.
 */
#include "services/rss/ticker_program.h"

#include "platform/process/process.h"

namespace Qor::Services::RSSReader {

void StartTickerProgram(const BString& program, std::u16string_view commandLine) {
  if (program.length() > 0) process::Launch(program.view(), commandLine);
}

}  // namespace Qor::Services::RSSReader
