// A page author's first pages, in the lumvik program on a copy of the demo
// device: a page whose timer changes a text shows each new text in the
// frames the shell saves, and script errors reach stderr and the log as
// warnings that name the movie file and the line in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "tests/support/lumvik_process.h"
#include "tests/support/saved_frame.h"

namespace {

using namespace lumvik_test;

// The pages of the movie file "author.kv": a clock whose timer writes the
// number of its ticks in green on black, a page whose script does not load
// (line 20 of the file) and one whose script fails as it runs (line 26).
constexpr const char* kAuthorMovie = R"(<?xml version="1.0" encoding="utf-8"?>
<movie library="Author">
  <character id="1" name="ClockPage" type="ComponentClipCharacter">
    <component name="back" x="0" y="0" width="480" height="536" color="#FF000000"/>
    <text name="clock" x="20" y="100" width="440" height="60" text="" fontheight="48" textcolor="#FF00FF00"/>
    <script><![CDATA[
      local clock = (...):FindChild("clock")
      local ticks = 0
      authorClock = timer(0.25)
      authorClock.OnElapsed:Connect(function()
        ticks = ticks + 1
        clock:SetText("tick " .. ticks)
      end)
    ]]></script>
  </character>
  <character id="2" name="UnreadablePage" type="ComponentClipCharacter">
    <script><![CDATA[
      local page = ...
      local x =
      if
    ]]></script>
  </character>
  <character id="3" name="FailingPage" type="ComponentClipCharacter">
    <script><![CDATA[
      local page = ...
      page:FindChild("missing"):SetText("x")
    ]]></script>
  </character>
  <root/>
</movie>
)";

class PageScriptProcessTest : public LumvikProcessFixture {
 protected:
  void SetUp() override {
    LumvikProcessFixture::SetUp();
    std::ofstream(base_ / "device" / "Windows" / "author.kv", std::ios::binary) << kAuthorMovie;
    std::u16string pages;
    int order = 20;
    for (const char* page : {"ClockPage", "UnreadablePage", "FailingPage"}) {
      pages += u"<Page Name=\"" + text::Utf8ToUtf16(page) + u".page\" Order=\"" +
               text::Utf8ToUtf16(std::to_string(order++)) +
               u"\" PackageName=\"test\"><ComponentReference Name=\"page\" MolvoPath=\"author.kv\" Component=\"" +
               text::Utf8ToUtf16(page) + u"\"/></Page>";
    }
    // The description is UTF-16 with its byte-order mark.
    const std::string bytes = ReadFile(base_ / "device" / "Windows" / "lumvik.xml");
    std::u16string description(bytes.size() / 2 - 1, u'\0');
    std::memcpy(description.data(), bytes.data() + 2, description.size() * 2);
    const std::size_t groupEnd = description.find(u"</PageGroup>");
    ASSERT_NE(groupEnd, std::u16string::npos);
    description.insert(groupEnd, pages);
    WriteDescription(description);
  }

  // Where the clock's text shows in the saved frame (its box in device
  // pixels, half the engine's): the green pixels, one flag a pixel; nothing
  // while the frame cannot be read.
  std::optional<std::vector<bool>> GreenInClockBox() {
    const std::optional<imaging::Pixels> frame = ReadSavedFrame(base_ / "frame.png");
    if (!frame || frame->width != 240 || frame->height != 268) return std::nullopt;
    std::vector<bool> green;
    for (std::uint32_t y = 50; y < 80; ++y) {
      const std::uint8_t* row = frame->Row(y);
      for (std::uint32_t x = 10; x < 230; ++x) {
        const std::uint8_t* pixel = row + x * 4;  // B G R A
        green.push_back(pixel[1] > 160 && pixel[0] < 60 && pixel[2] < 60);
      }
    }
    return green;
  }

  // Whether a saved frame comes to show a clock text other than `shown` (none: any text).
  bool WaitForClockOtherThan(Process& shell, std::vector<bool>& shown) {
    return WaitWhileRunning(shell, [&] {
      const std::optional<std::vector<bool>> green = GreenInClockBox();
      if (!green || std::count(green->begin(), green->end(), true) < 20 || *green == shown) return false;
      shown = *green;
      return true;
    });
  }
};

TEST_F(PageScriptProcessTest, EachTextATimerSetsShowsInTheSavedFrame) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  ASSERT_EQ(Run({"--switchtopage", "Lumvik://ClockPage.page"}), 0) << LastErrors();
  // Only the timer writes green text, and nothing else draws frames once the page is in.
  std::vector<bool> shown;
  EXPECT_TRUE(WaitForClockOtherThan(*shell, shown)) << "the first tick's text";
  EXPECT_TRUE(WaitForClockOtherThan(*shell, shown)) << "a later tick's text";
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << Errors(*shell);
  EXPECT_EQ(Errors(*shell).find("Lua error"), std::string::npos) << Errors(*shell);
}

TEST_F(PageScriptProcessTest, ScriptErrorsReachStderrAndTheLogWithTheFileAndLine) {
  auto shell = Start({});
  ASSERT_TRUE(WaitForShell(*shell)) << Errors(*shell);
  const char* expected[] = {
      "molvo - Lua error: \\Windows\\author.kv:20: unexpected symbol near 'if'",
      "molvo - Lua error: \\Windows\\author.kv:26: attempt to index a nil value",
  };
  ASSERT_EQ(Run({"--switchtopage", "Lumvik://UnreadablePage.page"}), 0) << LastErrors();
  EXPECT_TRUE(WaitForErrorText(*shell, expected[0])) << Errors(*shell);
  ASSERT_EQ(Run({"--switchtopage", "Lumvik://FailingPage.page"}), 0) << LastErrors();
  EXPECT_TRUE(WaitForErrorText(*shell, expected[1])) << Errors(*shell);
  for (const char* error : expected) {
    EXPECT_NE(Log().find(std::string(" warning ") + error), std::string::npos) << error << " in\n" << Log();
  }
  EXPECT_EQ(Run({"--close"}), 0);
  EXPECT_EQ(shell->WaitForExit(kExitTimeout), 0) << Errors(*shell);
}

}  // namespace
