// The shell's command line: the line of its own start, the line a second
// start hands over, and the test command line other programs write.
//
// ProcessCommandLine splits the line (command_line_splitter.h), parses it
// against the fourteen long options ("--home", "--switchtopage <location>",
// ...; an unambiguous beginning of a name stands for the whole name; a value
// follows "=" or comes as the next argument) and acts on the target: first
// the options with values, in the alphabetical order of their names, then
// enabletrace, disabletrace, back, close and home, in that order. Words that
// belong to no option are ignored. A line the options reject (an unknown,
// ambiguous or repeated option, a missing value) changes nothing and is
// reported on the given logger at level 3; it never ends the shell.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/scoped_log.h"
#include "foundation/string/bstring.h"
#include "foundation/url/url.h"
#include "services/store/store.h"

namespace Lumvik {

// What a command line acts on: the application implements it.
class ICommandLineTarget {
 public:
  virtual ~ICommandLineTarget() = default;

  virtual void Navigate(const calvane::URL& location) = 0;
  virtual void NavigateBack() = 0;
  virtual void NavigateHome() = 0;
  virtual void PushOntoHistory(const calvane::URL& location) = 0;
  // 0 normal, 1 no framework UI, 2 full screen.
  virtual void SetUIMode(std::int32_t mode) = 0;
  virtual void SetRootPath(const BString& path) = 0;
  // The settings store ("setting" writes to its memory lifetime); may be null.
  virtual Services::StorePtr GetStore() = 0;
  virtual void SetTracing(bool on) = 0;
  virtual void SetTraceFile(const BString& path) = 0;
  // A remote-trace sink to this address becomes the socket sink.
  virtual void SetTraceSocket(const BString& address) = 0;
  // The window procedure ends the message loop after the current message.
  virtual void RequestQuit() = 0;
};

// UI modes of the option "uimode".
enum UIMode : std::int32_t { UIMode_Normal = 0, UIMode_NoFrameworkUI = 1, UIMode_FullScreen = 2 };
// "noframeworkui" and "fullscreen" (in any case), else normal.
std::int32_t ParseUIMode(const BString& text);

void ProcessCommandLine(const BString& line, ICommandLineTarget& target, Log::IScopedLog& log);

// The options the command line takes, one described per line, for --help.
std::string DescribeOptions();

// The line of the first start: " --home " before the given line unless
// landscape is in effect, the line already names "--switchtopage" (in any
// case) or it already asks for home itself.
BString StartCommandLine(const BString& given, bool landscapeInEffect);

}  // namespace Lumvik
