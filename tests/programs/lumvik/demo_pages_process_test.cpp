// The demo device as a user first meets it: the lumvik program on a copy of
// demo/ made ready as scripts/run.sh makes it (registry seed, cities.db, the
// cached forecasts) shows every demo page in turn without a script error, the
// list pages scroll to their end, and the shell then goes home and closes
// with exit code 0. The worked example of molvo/SCRIPTING.md, taken from the
// guide itself, runs as written on that device: its calls, its clock in the
// saved frames, and the clock stopped when the page goes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/support/lumvik_process.h"
#include "tests/support/saved_frame.h"
#include "tests/support/tool_paths.h"
#include "tests/support/weather_files.h"

namespace {

using namespace lumvik_test;

class DemoPagesProcessTest : public LumvikProcessFixture {
 protected:
  void SetUp() override {
    LumvikProcessFixture::SetUp();
    const fs::path device = base_ / "device";
    SeedRegistry(device);
    fs::create_directories(CitiesFile(device).parent_path());
    fs::copy_file(LUMVIK_CITIES_DB, CitiesFile(device));
    std::vector<std::string> seed = {LUMVIK_SEED_FORECASTS, device.string()};
    for (const auto& forecast : fs::directory_iterator(device / "seed" / "forecasts")) {
      seed.push_back(forecast.path().string());
    }
    ASSERT_EQ(RunTool(seed), 0) << LastErrors();
  }

  // The music page starts the player program; it must not outlive the test
  // (it would hold the test's output open). Only processes that run with this
  // test's runtime folder are ended.
  void TearDown() override {
    const std::string mark = "LUMVIK_RUNTIME_DIR=" + (base_ / "runtime").string();
    std::vector<fs::path> ended;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string environment = ReadFile(entry.path() / "environ");
      std::replace(environment.begin(), environment.end(), '\0', '\n');
      if (("\n" + environment).find("\n" + mark + "\n") == std::string::npos) continue;
      ::kill(std::stoi(name), SIGTERM);
      ended.push_back(entry.path());
    }
    // Its files go once it has ended.
    const auto deadline = std::chrono::steady_clock::now() + kExitTimeout;
    for (const fs::path& process : ended) {
      while (fs::exists(process) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    }
    LumvikProcessFixture::TearDown();
  }

  // A program of the build on the device copy; its exit code.
  int RunTool(const std::vector<std::string>& arguments) {
    const fs::path errors = base_ / ("stderr-tool-" + std::to_string(++tools_));
    lastErrors_ = errors;
    return Process(arguments, environment_, errors).WaitForExit(kExitTimeout);
  }

  // The values of registry-seed.tsv (key, name, type, value a line, tab-separated).
  void SeedRegistry(const fs::path& device) {
    std::ifstream seed(device / "registry-seed.tsv");
    std::string line;
    while (std::getline(seed, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> arguments = {RegistryToolPath(), "--root", device.string(), "set"};
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');) arguments.push_back(field);
      if (arguments.size() == 7) arguments.emplace_back();  // an empty value
      ASSERT_EQ(RunTool(arguments), 0) << line << "\n" << LastErrors();
    }
  }

  // The trace file (a relative trace file lands in the device's Windows folder), UTF-16, as UTF-8.
  std::string Trace() { return Utf8Of(ReadFile(base_ / "device" / "Windows" / "trace.txt")); }
  static std::string Utf8Of(const std::string& utf16) {
    std::u16string text(utf16.size() / 2, u'\0');
    std::memcpy(text.data(), utf16.data(), text.size() * 2);
    return text::Utf16ToUtf8(text);
  }

  // Whether the trace comes to hold `text` after its first `from` bytes while the shell runs.
  bool WaitForTrace(Process& shell, const std::string& text, std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline && shell.Running()) {
      const std::string trace = Trace();
      if (trace.size() > from && trace.find(text, from) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  int tools_ = 0;
};

TEST_F(DemoPagesProcessTest, EveryPageShowsWithoutAScriptErrorAndTheShellThenClosesCleanly) {
  auto shell = Start({"--enabletrace", "--settracefile", "trace.txt"});
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  ASSERT_TRUE(WaitForTrace(*shell, "home page: ", 0)) << Trace();

  // Each page with the trace line its script writes once it has shown what it shows.
  const struct {
    const char* page;
    const char* shown;
  } pages[] = {
      {"second.page", "second page loaded"},
      {"list.page", "list page scrolled to Item 992"},
      {"groups.page", "groups page scrolled to Item 100"},
      {"news.page", "news page: ticker shows"},
      {"weather.page", "weather page shows 4 cities"},
      {"music.page", "music page: player Playing"},
      {"album.page", "album page shows"},
      {"contacts.page", "favourite contacts"},
      {"messages.page", "messages page follows"},
      {"calls.page", "calls page: "},
      {"launcher.page", "icons shown"},
      {"main.page", "home page: "},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.page);
    const std::size_t from = Trace().size();
    ASSERT_EQ(Run({"--switchtopage", std::string("Lumvik://") + page.page}), 0) << LastErrors();
    EXPECT_TRUE(WaitForTrace(*shell, page.shown, from)) << Trace().substr(from);
  }
  const std::size_t from = Trace().size();
  ASSERT_EQ(Run({"--switchtopage", "Lumvik://launcher.page"}), 0);
  ASSERT_TRUE(WaitForTrace(*shell, "icons shown", from));
  ASSERT_EQ(Run({"--home"}), 0);
  EXPECT_TRUE(WaitForTrace(*shell, kHomePageShown, from));

  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << Errors(*shell);
  EXPECT_EQ(Trace().find("Lua error"), std::string::npos) << Trace();
}

// The code blocks of `language` in the section of the guide that begins with `heading`, in order.
std::vector<std::string> GuideBlocks(const std::string& heading, const std::string& language) {
  std::stringstream text;
  text << std::ifstream(LUMVIK_SCRIPTING_GUIDE).rdbuf();
  const std::string guide = text.str();
  std::size_t at = guide.find("\n" + heading);
  const std::size_t end = guide.find("\n## ", at + 1);
  std::vector<std::string> blocks;
  const std::string open = "\n```" + language + "\n";
  while (at != std::string::npos && (at = guide.find(open, at)) < end) {
    const std::size_t start = at + open.size();
    const std::size_t close = guide.find("\n```", start);
    if (close == std::string::npos) break;
    blocks.push_back(guide.substr(start, close + 1 - start));
    at = close + 4;
  }
  return blocks;
}

TEST_F(DemoPagesProcessTest, TheGuidesWorkedExampleListsTheThreeNewestCallsUnderAClock) {
  const std::vector<std::string> blocks = GuideBlocks("## A worked example", "xml");
  ASSERT_EQ(blocks.size(), 2u) << "the movie and the page entry";
  std::ofstream(base_ / "device" / "Windows" / "newest.kv", std::ios::binary) << blocks[0];
  // The page joins the page group of the description (UTF-16 with its byte-order mark).
  const fs::path description = base_ / "device" / "Windows" / "lumvik.xml";
  std::u16string text = text::Utf8ToUtf16(Utf8Of(ReadFile(description)));
  const std::size_t groupEnd = text.find(u"</PageGroup>");
  ASSERT_NE(groupEnd, std::u16string::npos);
  text.insert(groupEnd, text::Utf8ToUtf16(blocks[1]));
  WriteDescription(text.substr(1));

  const fs::path output = base_ / "stdout";
  auto shell = Start({"--enabletrace", "--settracefile", "trace.txt"}, output);
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  ASSERT_EQ(Run({"--switchtopage", "Lumvik://newest.page"}), 0) << LastErrors();
  EXPECT_TRUE(WaitForTrace(*shell, "newest calls: 3. ", 0)) << Trace();
  // print's lines are on standard output while the shell still runs.
  const std::string printed = ReadFile(output);
  EXPECT_NE(printed.find("newest calls: 1. "), std::string::npos) << printed;
  EXPECT_NE(printed.find("newest calls: 3. "), std::string::npos) << printed;
  // Once the page is in, only its clock changes what the saved frame shows.
  std::optional<imaging::Pixels> shown = ReadSavedFrame(base_ / "frame.png");
  for (int change = 0; change < 2; ++change) {
    EXPECT_TRUE(WaitWhileRunning(*shell, [&] {
      std::optional<imaging::Pixels> frame = ReadSavedFrame(base_ / "frame.png");
      if (!frame || (shown && frame->bytes == shown->bytes)) return false;
      shown = std::move(frame);
      return true;
    })) << "the clock moves on";
  }
  // Going home stops the clock without a script error.
  ASSERT_EQ(Run({"--home"}), 0);
  EXPECT_TRUE(WaitWhileRunning(*shell, [&] {
    return ReadFile(output).find("newest calls: the clock stopped") != std::string::npos;
  })) << ReadFile(output);
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << Errors(*shell);
  EXPECT_EQ(Trace().find("Lua error"), std::string::npos) << Trace();
  EXPECT_EQ(Errors(*shell).find("Lua error"), std::string::npos) << Errors(*shell);
}

}  // namespace
