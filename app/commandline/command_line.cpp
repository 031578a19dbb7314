/*
 * Turns a command line into calls on an ICommandLineTarget. ProcessCommandLine has the whole line
 * split, widened and checked by boost::program_options before RunEffects makes the first call, so
 * a rejected line changes nothing. Effects run in a fixed order, not the order typed; one that
 * throws ends the run, and those before it stay in force. Both kinds of failure are logged, not
 * passed to the caller. StartCommandLine decides whether a line gets "--home" put in front.
 */
#include "app/commandline/command_line.h"

#include <sstream>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "app/commandline/command_line_splitter.h"

namespace Lumvik {

namespace po = boost::program_options;

namespace {

constexpr std::int32_t kErrorLevel = 3;
// Takes the place of unpaired surrogates and of values outside Unicode in both conversions.
constexpr char16_t kReplacement = 0xFFFD;

// Option values are wide text (32-bit wchar_t on Linux); the shell's are 16-bit.
std::wstring ToWide(std::u16string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    // A high and a low surrogate are joined into one code point, and ++i consumes the second: D83D
    // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The bounds test keeps a high surrogate at the
    // end of the text from reading past it.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      wide += static_cast<wchar_t>(kReplacement);
    } else {
      wide += static_cast<wchar_t>(unit);
    }
  }
  return wide;
}

BString FromWide(const std::wstring& wide) {
  std::u16string text;
  text.reserve(wide.size());
  for (wchar_t unit : wide) {
    // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, which is then
    // replaced.
    const auto codePoint = static_cast<std::uint32_t>(unit);
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      text += kReplacement;
    } else if (codePoint >= 0x10000) {
      // The reverse of ToWide: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      text += static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
      text += static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    } else {
      text += static_cast<char16_t>(codePoint);
    }
  }
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

// "before<separator>after": the text before the first separator and the
// text after it; nothing after when there is no separator.
struct SplitText {
  std::wstring before;
  std::wstring after;
  bool found = false;
};
SplitText SplitAtFirst(const std::wstring& text, wchar_t separator) {
  const std::size_t at = text.find(separator);
  if (at == std::wstring::npos) return {text, {}, false};
  return {text.substr(0, at), text.substr(at + 1), true};
}

// Names and value types here must agree with kValueEffects and RunEffects: Text() reads a
// std::wstring and StoreSettings a vector, and as<>() throws on another type. Only "setting" takes
// several values after one option.
po::options_description AllowedOptions() {
  po::options_description options("Allowed options", 80);
  options.add_options()("switchtopage", po::wvalue<std::wstring>(), "Navigate to the specified page")(
      "uimode", po::wvalue<std::wstring>(),
      "Switch UI modes. Valid values are 'Normal', 'NoFrameworkUI', and 'Fullscreen'")(
      "setrootpath", po::wvalue<std::wstring>(), "Sets the root path where we will search for packages and page files")(
      "setting", po::wvalue<std::vector<std::wstring>>()->multitoken(),
      "Set application settings, settingName=settingValue settingName2=settingValue2")(
      "enabletrace",
      "Enables tracing... Use --settracefile if tracing to file is desired, otherwise trace will only be sent "
      "to OutputDebugString")("disabletrace", "Disables tracing.")(
      "settracefile", po::wvalue<std::wstring>(),
      "Sets the path of a file in which trace messages will be logged if enabled.")(
      "settracesocket", po::wvalue<std::wstring>(),
      "Sets the ip address and port to connect to to send trace messages.")(
      "back", "Navigates back on in the history stack.")("close", "Closes Lumvik.")(
      "home", "Navigates Lumvik to its Home.")("pushontohistory", po::wvalue<std::wstring>(),
                                               "Adds history entry to the history stack")(
      "hide", po::wvalue<std::wstring>(), "Hides a lumvik page")("show", po::wvalue<std::wstring>(),
                                                                 "Shows a lumvik page");
  return options;
}

}  // namespace

std::string DescribeOptions() {
  // Help is added to this copy alone, so ParseOptions rejects a line containing "--help" as an
  // unknown option.
  po::options_description options = AllowedOptions();
  // Answered by the program before any line is parsed.
  options.add_options()("help,h", "Prints these options and exits.");
  std::ostringstream text;
  text << options;
  return text.str();
}

namespace {

std::wstring Text(const po::variable_value& value) { return value.as<std::wstring>(); }

void StoreSettings(const po::variable_value& value, ICommandLineTarget& target) {
  const Services::StorePtr store = target.GetStore();
  if (!store) return;
  for (const std::wstring& text : value.as<std::vector<std::wstring>>()) {
    // The split is at the first "=", so "a=b=c" stores "b=c" under "a" and "a=" stores an empty
    // value. An entry without "=" is skipped.
    const SplitText setting = SplitAtFirst(text, L'=');
    if (!setting.found) continue;
    store->SetStringValue(Services::Lifetime_Application, FromWide(setting.before), FromWide(setting.after));
  }
}

void SetTraceSocket(const po::variable_value& value, ICommandLineTarget& target) {
  const SplitText address = SplitAtFirst(Text(value), L':');
  target.SetTraceSocket(address.found ? FromWide(address.before) : BString());
}

// A plain function pointer is enough, as the lambdas in the table capture nothing; this also lets
// the table be constexpr.
struct ValueEffect {
  const char* option;
  void (*run)(const po::variable_value& value, ICommandLineTarget& target);
};

// The options with values, in the order their effects run: by name.
constexpr ValueEffect kValueEffects[] = {
    {"hide", [](const po::variable_value&, ICommandLineTarget&) {}},
    {"pushontohistory",
     [](const po::variable_value& value, ICommandLineTarget& target) {
       target.PushOntoHistory(calvane::URL(FromWide(Text(value))));
     }},
    {"setrootpath",
     [](const po::variable_value& value, ICommandLineTarget& target) { target.SetRootPath(FromWide(Text(value))); }},
    {"setting", StoreSettings},
    {"settracefile",
     [](const po::variable_value& value, ICommandLineTarget& target) { target.SetTraceFile(FromWide(Text(value))); }},
    {"settracesocket", SetTraceSocket},
    {"show", [](const po::variable_value&, ICommandLineTarget&) {}},
    {"switchtopage", [](const po::variable_value& value,
                        ICommandLineTarget& target) { target.Navigate(calvane::URL(FromWide(Text(value)))); }},
    {"uimode", [](const po::variable_value& value,
                  ICommandLineTarget& target) { target.SetUIMode(ParseUIMode(FromWide(Text(value)))); }},
};

void RunEffects(const po::variables_map& options, ICommandLineTarget& target) {
  // The table's order matters: "setrootpath" runs before "settracefile", so a relative trace file
  // is placed under the new root.
  for (const ValueEffect& effect : kValueEffects) {
    if (options.count(effect.option)) effect.run(options[effect.option], target);
  }
  // Runs after the table, so sinks named on the same line exist when tracing starts. With both
  // switches given, tracing ends up off.
  if (options.count("enabletrace")) target.SetTracing(true);
  if (options.count("disabletrace")) target.SetTracing(false);
  if (options.count("back")) target.NavigateBack();
  if (options.count("close")) target.RequestQuit();
  if (options.count("home")) target.NavigateHome();
}

// The options of `line`; throws when the options reject it.
po::variables_map ParseOptions(const BString& line) {
  std::vector<std::wstring> arguments;
  for (const std::u16string& argument : SplitCommandLine(line.view())) arguments.push_back(ToWide(argument));
  po::variables_map options;
  // The values are read straight from the map and no option has a notifier, so po::notify is not
  // needed.
  po::store(
      po::wcommand_line_parser(arguments).options(AllowedOptions()).style(po::command_line_style::default_style).run(),
      options);
  return options;
}

// The line already navigates home (a second "--home" would make the options reject it).
bool AsksForHome(const BString& line) {
  // A line that cannot be parsed counts as not asking for home; the error itself is reported when
  // ProcessCommandLine parses the line.
  try {
    return ParseOptions(line).count("home") > 0;
  } catch (const std::exception&) {
    return false;
  }
}

void Report(Log::IScopedLog& log, const BString& line, const char* problem, const char* detail) {
  if (log.IsEnabled(kErrorLevel))
    *log.CreateStream(kErrorLevel) << u"Command line \"" << line << u"\" " << problem << detail;
}

}  // namespace

std::int32_t ParseUIMode(const BString& text) {
  // Case is ignored, and text that matches neither name, "normal" included, gives the normal mode.
  if (text.caselessEqual(BString(u"noframeworkui"))) return UIMode_NoFrameworkUI;
  if (text.caselessEqual(BString(u"fullscreen"))) return UIMode_FullScreen;
  return UIMode_Normal;
}

void ProcessCommandLine(const BString& line, ICommandLineTarget& target, Log::IScopedLog& log) {
  po::variables_map options;
  try {
    options = ParseOptions(line);
  } catch (const std::exception& error) {  // po::error, or a value that cannot be converted
    Report(log, line, "rejected: ", error.what());
    return;
  }
  try {
    RunEffects(options, target);
  } catch (const std::exception& error) {
    Report(log, line, "failed: ", error.what());
  }
}

BString StartCommandLine(const BString& given, bool landscapeInEffect) {
  // The line is returned untouched in landscape or when it already names a page or asks for home.
  // Otherwise "--uimode fullscreen" becomes " --home --uimode fullscreen", and an empty line
  // becomes just the home request.
  if (landscapeInEffect || given.caselessfind(u"--switchtopage") >= 0 || AsksForHome(given)) return given;
  return BString(u" --home ") + given;
}

}  // namespace Lumvik
