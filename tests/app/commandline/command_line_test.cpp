// The command line: Windows-style splitting, the options with their
// abbreviations, the order of their effects, and rejected lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandline/command_line.h"
#include "app/commandline/command_line_splitter.h"
#include "platform/text/utf.h"
#include "tests/support/recording_log.h"

namespace {

using Lumvik::ProcessCommandLine;
using Lumvik::Services::Lifetime_Application;

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// Records every call as one text, in order; settings go to a real store.
class RecordingTarget : public Lumvik::ICommandLineTarget {
 public:
  void Navigate(const calvane::URL& location) override { calls.push_back("Navigate " + Utf8(location.ToString())); }
  void NavigateBack() override { calls.push_back("Back"); }
  void NavigateHome() override { calls.push_back("Home"); }
  void PushOntoHistory(const calvane::URL& location) override { calls.push_back("Push " + Utf8(location.ToString())); }
  void SetUIMode(std::int32_t mode) override { calls.push_back("UIMode " + std::to_string(mode)); }
  void SetRootPath(const BString& path) override { calls.push_back("RootPath " + Utf8(path)); }
  // Settings leave no entry in calls, so tests have to look them up in this store.
  Lumvik::Services::StorePtr GetStore() override { return store; }
  void SetTracing(bool on) override { calls.push_back(on ? "Tracing on" : "Tracing off"); }
  void SetTraceFile(const BString& path) override { calls.push_back("TraceFile " + Utf8(path)); }
  void SetTraceSocket(const BString& address) override { calls.push_back("TraceSocket " + Utf8(address)); }
  void RequestQuit() override { calls.push_back("Quit"); }

  std::vector<std::string> calls;
  Lumvik::Services::StorePtr store{new Lumvik::Services::Store};
};

class CommandLineTest : public ::testing::Test {
 protected:
  // Empties calls first, so one test can run many lines and compare each result on its own. The
  // store and the log carry over between runs; a test that counts log records has to clear the log
  // itself.
  std::vector<std::string> Run(const char* line) {
    target_.calls.clear();
    ProcessCommandLine(__UTF8ToBString(line), target_, *log_.Logger(u"lumvikmain"));
    return target_.calls;
  }
  std::string Memory(const char16_t* key) {
    return Utf8(target_.store->GetStringValue(Lifetime_Application, BString(key)));
  }

  lumvik_test::RecordingLog log_;
  RecordingTarget target_;
};

using Calls = std::vector<std::string>;

TEST_F(CommandLineTest, OptionsActInTheirFixedOrder) {
  struct Case {
    const char* line;
    Calls expected;
  };
  // The expected lists follow a fixed order, not the order typed: --close --back --home gives
  // Back, Quit, Home. With both trace options the off call comes last, so tracing ends off, while
  // a trace file is set before tracing starts. An unknown UI mode gives 0. A socket value keeps
  // what stands before its colon, and is empty without one. The root path ends in a backslash and
  // a quote, which together are a literal quote, so the value runs on to the end of the line.
  const Case cases[] = {
      {" --home ", {"Home"}},
      {"--uimode FullScreen", {"UIMode 2"}},
      {"--uimode=NOFRAMEWORKUI", {"UIMode 1"}},
      {"--uimode Normal", {"UIMode 0"}},
      {"--uimode anything", {"UIMode 0"}},
      {"--switch Lumvik://Home\\main.page", {"Navigate Lumvik://Home\\main.page"}},
      {"--home --switchtopage Lumvik://a", {"Navigate Lumvik://a", "Home"}},
      {"--disabletrace --enabletrace", {"Tracing on", "Tracing off"}},
      {"--settracefile \\log.txt --enabletrace", {"TraceFile \\log.txt", "Tracing on"}},
      {"--settracesocket 10.0.0.1:7000", {"TraceSocket 10.0.0.1"}},
      {"--settracesocket nocolon", {"TraceSocket "}},
      {"--close --back --home", {"Back", "Quit", "Home"}},
      {"--home stray", {"Home"}},  // a word that belongs to no option is ignored
      {"--pushontohistory Lumvik://x --setrootpath \"\\My Root\\\"", {"Push Lumvik://x", "RootPath \\My Root\""}},
      {"--show Lumvik://a --hide Lumvik://b", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.line), c.expected) << c.line;
}

TEST_F(CommandLineTest, SettingsGoToMemorySplitAtTheFirstEquals) {
  // --setting takes several words, up to the next option, so --home still acts. The word b=x=y is
  // cut at its first equals sign into key b and value x=y.
  EXPECT_EQ(Run("--setting a=1 b=x=y skipped --home"), Calls({"Home"}));
  EXPECT_EQ(Memory(u"a"), "1");
  EXPECT_EQ(Memory(u"b"), "x=y");
  EXPECT_EQ(Memory(u"skipped"), "");
}

TEST_F(CommandLineTest, ARejectedLineChangesNothingAndIsReported) {
  // In the first line --home is valid by itself, yet no Home call is expected: an error further on
  // must stop the effects of the options before it too.
  const char* rejected[] = {
      "--home --unknown",  // not an option
      "--set x",           // ambiguous: setrootpath, setting, settracefile, settracesocket
      "--switchtopage",    // value missing
      "--home --home",     // given twice
      "--uimode a --uimode b",
      "-h",  // no short options
  };
  for (const char* line : rejected) {
    // Without this, the count below would include the records of earlier lines.
    log_.Clear();
    EXPECT_EQ(Run(line), Calls()) << line;
    ASSERT_EQ(log_.Records().size(), 1u) << line;
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    // The reason after "rejected: " is left open.
    EXPECT_EQ(log_.Records()[0].rfind("3|lumvikmain|Command line \"" + std::string(line) + "\" rejected: ", 0), 0u)
        << log_.Records()[0];
  }
}

TEST_F(CommandLineTest, NonAsciiValuesSurviveTheWideParser) {
  // The emoji takes two UTF-16 units, so the surrogate pair has to come through whole. The quotes
  // keep the value together at its space.
  EXPECT_EQ(Run("--switchtopage \"Lumvik://Grüße 😀\""), Calls({"Navigate Lumvik://Grüße 😀"}));
}

TEST(StartCommandLine, HomeIsAddedUnlessLandscapeOrAPageIsNamed) {
  auto start = [](const char16_t* line, bool landscape) {
    return Utf8(Lumvik::StartCommandLine(BString(line), landscape));
  };
  // The blanks on both sides separate the added option from what follows, as the next case shows;
  // the splitter drops them at the ends of a line.
  EXPECT_EQ(start(u"", false), " --home ");
  EXPECT_EQ(start(u"--back", false), " --home --back");
  EXPECT_EQ(start(u"--SwitchToPage Lumvik://a", false), "--SwitchToPage Lumvik://a");
  EXPECT_EQ(start(u"", true), "");
  EXPECT_EQ(start(u"--home", false), "--home") << "asked for already: a second --home would be refused";
  // An abbreviation counts as asking for home, since adding the full form would give the same
  // option twice.
  EXPECT_EQ(start(u"--ho --uimode x", false), "--ho --uimode x");
}

std::vector<std::string> Split(const char* line) {
  std::vector<std::string> words;
  for (const std::u16string& word : Lumvik::SplitCommandLine(text::Utf8ToUtf16(line)))
    words.push_back(text::Utf16ToUtf8(word));
  return words;
}

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // A quote turns quoting on or off without ending the word, so a"b c"d is the one word ab cd, and
  // "a""b" is ab. Quotes around nothing still make an empty word. In a run of backslashes before a
  // quote, each two give one, and an odd one left over makes the quote literal. In "c:\dir\\" x
  // the two before the quote give one, the quote closes, and x is the next word.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {" --home ", {"--home"}},
      {"a  b\tc", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"unterminated text", {"unterminated text"}},
      {"\"", {""}},
      {"a\\b\\\\c", {"a\\b\\\\c"}},  // backslashes before anything but a quote stay
      {"a\\\"b", {"a\"b"}},          // 1 backslash + quote: literal quote
      {"a\\\\\"b c\"", {"a\\b c"}},  // 2 backslashes + quote: one backslash, quote delimits
      {"a\\\\\\\"b", {"a\\\"b"}},    // 3 backslashes + quote: one backslash, literal quote
      {"\"c:\\dir\\\\\" x", {"c:\\dir\\", "x"}},
      {"trailing\\\\", {"trailing\\\\"}},
      {"\"a\"\"b\"", {"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.words) << c.line;
}

TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  // The argument that ends in a blank and a backslash needs quotes for its blank. Its backslash
  // must then be doubled, or it would turn the closing quote into a literal one.
  const std::vector<std::vector<std::u16string>> cases = {
      {},
      {u"--home"},
      {u"--switchtopage", u"x\" --close"},         // a quote cannot end the argument
      {u"--switchtopage", u"a b", u""},            // white space and an empty argument
      {u"\"", u"\"\"", u"\\\""},                   // quotes alone and escaped
      {u"c:\\dir\\", u"c:\\dir\\\\", u"tail \\"},  // trailing backslashes, quoted or not
      {u"a\\\\\"b", u"\\\\\\", u"\\a\\"},          // backslash runs before a quote and elsewhere
      {u"tab\there", u"new\nline", u"Grüße 😀"},
  };
  for (const auto& arguments : cases) {
    const std::u16string line = Lumvik::JoinCommandLine(arguments);
    EXPECT_EQ(Lumvik::SplitCommandLine(line), arguments) << text::Utf16ToUtf8(line);
  }
  // The round trip would also hold if each argument were quoted, so the exact text is compared
  // here.
  EXPECT_EQ(Lumvik::JoinCommandLine({u"--home", u"plain\\path"}), u"--home plain\\path") << "quotes only when needed";
}

TEST_F(CommandLineTest, AQuotedArgumentCannotInjectAnOption) {
  const std::u16string line = Lumvik::JoinCommandLine({u"--switchtopage", u"x\" --close"});
  // If the quote inside the value ended it, --close would be read as an option and Quit would show
  // up in the calls.
  EXPECT_EQ(Run(text::Utf16ToUtf8(line).c_str()), Calls({"Navigate x\" --close"}));
}

}  // namespace
