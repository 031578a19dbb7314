// Starting the outside ticker program that a registry "launch" value names,
// with one command line. The program is started directly with an argument
// list (platform/process), never through a shell; an empty name starts
// nothing, and a program that cannot be started is not reported.
#pragma once

#include <string_view>

#include "foundation/string/bstring.h"

namespace Qor::Services::RSSReader {

void StartTickerProgram(const BString& program, std::u16string_view commandLine);

}  // namespace Qor::Services::RSSReader
