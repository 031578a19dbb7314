// How the lumvik program ends, as processes: what a page script keeps in a
// global goes before the program's static objects (run under the sanitizers,
// a fault there ends the process with an error), each of the three ways a
// shell ends (--close, SIGTERM, Ctrl+C) leaves no window socket behind, and
// many second starts at once each hand their line over or say why not.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/lumvik_process.h"

namespace {

using namespace lumvik_test;

class ShutDownTest : public LumvikProcessFixture {
 protected:
  // The start movie of the device copy, with `script` run after its own scripts.
  void AddStartMovieScript(const std::string& script) {
    const fs::path movie = base_ / "device" / "Windows" / "Lumvik.kv";
    std::string bytes = ReadFile(movie);
    const std::size_t end = bytes.rfind("</movie>");
    ASSERT_NE(end, std::string::npos);
    bytes.insert(end, "<script name=\"kept\"><![CDATA[\n" + script + "\n]]></script>\n");
    std::ofstream(movie, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::vector<std::string> SocketsLeft() const {
    std::vector<std::string> sockets;
    for (const auto& entry : fs::directory_iterator(base_ / "runtime")) {
      if (entry.path().extension() == ".sock") sockets.push_back(entry.path().filename());
    }
    return sockets;
  }
};

struct KeptObject {
  const char* name;
  const char* keep;  // Lua that sets the global KEPT
};

// One object of each kind a page script can keep, over the modules.
const KeptObject kKeptObjects[] = {
    {"downloader", "KEPT = HttpFileDownloader(WebURL('http://127.0.0.1:1/x'), URL('\\\\x.bin'), 0)"},
    {"bootstrap",
     "require 'halvek_bootstrap_svc'\n"
     "KEPT = CHalvekBootstrap(nil)\n"
     "KEPT.OnStatus:Connect(function() end)"},
    {"weather",
     "local w = require('weather_svc')\n"
     "KEPT = w.AccuWeather(_application:GetScopedLog('Weather'), _application:GetStore())"},
    {"contacts result",
     "require 'contacts_database_svc'\n"
     "KEPT = ContactDatabase_Instance():Select(nil, nil)"},
    {"timer",
     "KEPT = timer(30)\n"
     "KEPT.OnElapsed:Connect(function() end)\n"
     "KEPT:Start()"},
    {"music query",
     "require 'tune_deck_svc'\n"
     "KEPT = MusicDatabase():GetList(VID_SONGS_OF_ARTIST, MusicWhereConditions())"},
};

enum class Ending { Close, Sigterm, CtrlC };

struct Way {
  const char* name;
  Ending ending;
};

const Way kWays[] = {{"--close", Ending::Close}, {"SIGTERM", Ending::Sigterm}, {"Ctrl+C", Ending::CtrlC}};

TEST_F(ShutDownTest, WhatAScriptKeepsGoesCleanlyAndNoSocketIsLeftHoweverTheShellEnds) {
  const fs::path movie = base_ / "device" / "Windows" / "Lumvik.kv";
  const std::string original = ReadFile(movie);
  for (const KeptObject& kept : kKeptObjects) {
    std::ofstream(movie, std::ios::binary | std::ios::trunc) << original;
    AddStartMovieScript(std::string(kept.keep) + "\nprint('kept ' .. swig_type(KEPT))");
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(kept.name) + ", ended by " + way.name);
      fs::remove(base_ / "frame.png");
      const fs::path output = base_ / "kept-output";
      auto shell = Start({}, output);
      ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
      EXPECT_NE(ReadFile(output).find("kept "), std::string::npos) << "the script kept nothing:\n" << Log();
      switch (way.ending) {
        case Ending::Close: EXPECT_EQ(Run({"--close"}), 0); break;
        case Ending::Sigterm: shell->Signal(SIGTERM); break;
        case Ending::CtrlC: shell->Signal(SIGINT); break;
      }
      EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << Errors(*shell);
      const std::string errors = Errors(*shell);
      for (const char* fault : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
      EXPECT_EQ(SocketsLeft(), std::vector<std::string>{});
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// More second starts at once than the window socket's queue once held (64):
// each hands its line over (the shell has run it when it exits with 0) or
// exits with 1 and says why; none fails silently or hangs. A second start
// under the sanitizers takes several times the memory of a plain one, so
// that build starts half as many.
TEST_F(ShutDownTest, ManySecondStartsAtOnceAreEachHandedOverOrRefusedWithAReason) {
  constexpr int kForwards = kSanitized ? 100 : 200;
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell));
  std::vector<std::unique_ptr<Process>> forwards;
  std::vector<fs::path> errors;
  for (int i = 0; i < kForwards; ++i) {
    errors.push_back(base_ / ("forward-" + std::to_string(i)));
    std::vector<std::string> arguments = {LUMVIK_PROGRAM, "--uimode", "normal"};
    forwards.push_back(std::make_unique<Process>(arguments, environment_, errors.back()));
    ASSERT_TRUE(forwards.back()->Started());
  }
  int handedOver = 0;
  for (int i = 0; i < kForwards; ++i) {
    const int exitCode = forwards[i]->WaitForExit(kExitTimeout + kExitTimeout);
    const std::string reason = ReadFile(errors[i]);
    if (exitCode == 0) {
      ++handedOver;
    } else {
      EXPECT_EQ(exitCode, 1) << "forward " << i << ": " << reason;
      EXPECT_NE(reason.find("lumvik: "), std::string::npos) << "forward " << i << " failed without a reason";
    }
  }
  EXPECT_EQ(handedOver, kForwards) << "with the listener free, every line is taken";
  EXPECT_TRUE(shell->Running());
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0);
}

}  // namespace
