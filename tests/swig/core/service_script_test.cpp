// Page scripts using the small services through the core module: the store,
// time values, timers, file downloads over a loopback server, shell
// locations, the digit function and placing a call.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/binding/binding.h"
#include "molvo_base/debug.h"
#include "platform/connmgr/test_control.h"
#include "platform/phone/test_control.h"
#include "platform/process/test_control.h"
#include "platform/shell/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/shell/shell.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/molvo_fixture.h"
#include "tests/support/window_test_support.h"
#include "tests/swig/core/core_module_fixture.h"

namespace {

// http://files.test/ on a loopback server: every request gets "picture bytes".
struct PictureServer {
  PictureServer() { internet.MapHost("files.test", 80, server.Port()); }

  lumvik_test::LoopbackHttpServer server{[](const lumvik_test::SeenRequest&) {
    return lumvik_test::Reply{200, {}, "picture bytes"};
  }};
  connmgr::testing::Control network;
  wininet::testing::Control internet;
};

class ServiceScriptTest : public CoreModuleTest {
 protected:
  void SetUp() override {
    CoreModuleTest::SetUp();
    swigrt::PushCounted(L, app_.store.get());
    lua_setglobal(L, "store");
  }
  // Each global holds its value.
  void ExpectGlobals(std::initializer_list<std::pair<const char*, const char*>> globals) {
    for (const auto& [name, value] : globals) EXPECT_EQ(Value(name), value) << name;
  }
  // Runs the UI thread (posted calls and window messages, timers among them) until `done` holds.
  bool RunUntil(const std::function<bool()>& done) {
    return MainDispatcher::WaitUntil(done, [this] {
      wintest::Pump();
      ui_.RunPending();
    });
  }
};

TEST_F(ServiceScriptTest, ScriptUsesStoreTimeTimerAndDownloaderWithCompletionOnTheUIThread) {
  PictureServer files;

  ASSERT_EQ(
      Script("store:SetIntValue(Lifetime_Application, 'count', 41.7)\n"
             "count = store:GetIntValue(0, 'count')\n"
             "changes = 0\n"
             "store:GetValueChangedEvent(0, 'count'):Connect(function() changes = changes + 1 end)\n"
             "store:SetIntValue(0, 'count', 42)\n"
             "store:SetStringValue(Lifetime_Permanent, 'city', 'Oslo')\n"
             "city = store:GetStringValue(1, 'city')\n"
             "local now = Time_GetNow()\n"
             "nowValid = now.IsValid\n"
             "local blank = Time()\n"
             "blankValid = blank.IsValid; blankYear = blank.Year\n"
             "blankFileTime = swig_type(blank:GetFileTimeInt64())\n"
             "sameDay = now:IsSameDay(Time_GetNow(), 0, 0, 0)\n"
             "minutes = Time_GetMinutesBetweenTheseTwoTimes(now, now)\n"
             "ticks = 0\n"
             "tick = timer(0.25, 'tick context')\n"
             "interval = tick.interval\n"
             "tick.OnElapsed:Connect(function(t, context)\n"
             "  ticks = ticks + 1; tickContext = context\n"
             "  if ticks == 2 then t:Stop() end\n"
             "end)\n"
             "download = HttpFileDownloader(WebURL('http://files.test/pic.jpg'), URL('\\\\pic.jpg'), {name = 'pic'})\n"
             "download.OnCompletion:Connect(function(d, status, context)\n"
             "  completed = status; completedName = context.name; sameObject = swig_equals(d, download)\n"
             "end)\n"
             "download.OnlyDownloadIfModified = true\n"
             "onlyIfModified = download.OnlyDownloadIfModified\n"
             "download:StartDownload()\n"
             "requestKind = swig_type(download:GetRequestID())\n"
             "fileURL = download:GetFileURL():ToString()"),
      "");
  ExpectGlobals({{"count", "41"},
                 {"changes", "1"},
                 {"city", "Oslo"},
                 {"nowValid", "true"},
                 {"blankValid", "false"},
                 {"blankYear", "0"},
                 {"blankFileTime", "__int64 *"},
                 {"sameDay", "true"},
                 {"minutes", "0"},
                 {"interval", "0.25"},  // the raw 16.16 value, unscaled
                 {"onlyIfModified", "false"},
                 {"requestKind", "unsigned __int64 *|Lumvik::Services::HTTP::RequestID *"},
                 {"fileURL", "\\pic.jpg"},
                 {"completed", "nil"}});  // the download completes later, on this (the UI) thread

  ASSERT_TRUE(RunUntil([this] { return Value("completed") != "nil" && Value("ticks") == "2"; }));
  ExpectGlobals(
      {{"completed", "0"}, {"completedName", "pic"}, {"sameObject", "true"}, {"tickContext", "tick context"}});
  std::stringstream file;
  file << std::ifstream(root_ / "pic.jpg").rdbuf();
  EXPECT_EQ(file.str(), "picture bytes");
}

// What a script keeps of a timer and a downloader, step by step: the object
// a handler got, then an event face with the object itself dropped (the
// face keeps its owner), then nothing but the handler's copy, which reads as
// gone once the object has been collected.
TEST_F(ServiceScriptTest, TimersAndDownloadersAScriptKeepsStayValidOrReadAsGone) {
  PictureServer files;
  ASSERT_EQ(Script("tick = timer(0)\n"
                   "tick.OnElapsed:Connect(function(t) keptTimer = t; t:Stop() end)\n"
                   "download = HttpFileDownloader(WebURL('http://files.test/pic.jpg'), URL('\\\\pic.jpg'))\n"
                   "download.OnCompletion:Connect(function(d) keptDownload = d end)\n"
                   "download:StartDownload()"),
            "");
  ASSERT_TRUE(RunUntil([this] { return Value("keptTimer") != "nil" && Value("keptDownload") != "nil"; }));
  struct Step {
    const char* drop;
    const char* use;
    const char* result;
  };
  const Step steps[] = {
      {"", "keptTimer.interval", "0"},
      {"", "keptDownload:GetFileURL():ToString()", "\\pic.jpg"},
      {"timerFace = tick.OnElapsed; tick = nil", "timerFace:Connect(print)", "true"},
      {"", "keptTimer.interval", "0"},
      {"downloadFace = download.OnCompletion; download = nil", "downloadFace:Connect(print)", "true"},
      {"timerFace, downloadFace = nil, nil", "keptTimer.interval", "Invalid argument 1"},
      {"", "keptTimer:Start()", "Invalid argument 1"},
      {"", "keptDownload:GetFileURL()", "Invalid argument 1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.drop) + " / " + step.use);
    // Twice: a face's owner goes in the collection after the face's.
    ASSERT_EQ(Script(std::string(step.drop) + "\ncollectgarbage('collect') collectgarbage('collect')\n" +
                     "local ok, value = pcall(function() return " + step.use + " end)\n" + "result = tostring(value)"),
              "");
    EXPECT_EQ(Value("result"), step.result);
  }
}

// Reproduction: a page's clock that keeps writing to the page's text after
// the shell has left the page gets a clean error on the engine trace at
// each tick, and goes on.
TEST_F(ServiceScriptTest, AClockWritingToATextOfAPageThatHasGoneGetsACleanErrorEachTick) {
  Write("Windows/pages.kv", R"(<movie library="Pages">
    <character id="1" name="Card" type="ComponentClipCharacter"><text name="clock" width="10" height="10"/></character>
    <root/></movie>)");
  NavigateAndSettle(u"Lumvik://Home\\a.page");
  ASSERT_EQ(Script("local text = molvo.movie:FindAsset('clock')\n"
                   "ticks = 0\n"
                   "clock = timer(0)\n"
                   "clock.OnElapsed:Connect(function() ticks = ticks + 1; text:SetText('tick ' .. ticks) end)"),
            "");
  ASSERT_TRUE(RunUntil([this] { return Value("ticks") != "0"; }));
  const auto* shown = dynamic_cast<molvo::GLESText*>(movie_->FindAsset(u"clock"));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shelltest::Utf8(shown->GetText()).rfind("tick ", 0), 0u);

  NavigateAndSettle(u"Lumvik://Home\\b.page");
  molvo_test::TraceLines().clear();
  molvo::Debug::OnTrace.ConnectFunction(&molvo_test::CollectTrace);
  const int before = std::stoi(Value("ticks"));
  ASSERT_TRUE(RunUntil([this, before] { return std::stoi(Value("ticks")) >= before + 3; }));
  molvo::Debug::OnTrace.DisconnectFunction(&molvo_test::CollectTrace);
  int errors = 0;
  for (const std::string& line : molvo_test::TraceLines()) {
    errors += line.find("molvo: the object is null or of another class") != std::string::npos;
  }
  EXPECT_GE(errors, 3) << "one per tick";
  EXPECT_EQ(Value("ticks"), std::to_string(before + errors)) << "every tick after leaving the page failed cleanly";
}

TEST_F(ServiceScriptTest, WrongCallsRaiseExactMessages) {
  swigtest::ExpectErrors(
      L,
      {{"Time():GetTimeString()", "No matching function for overloaded 'Time_GetTimeString'"},
       {"Time():GetDateString(1, 2)", "No matching function for overloaded 'Time_GetDateString'"},
       {"Time():IsSameDay(Time(), 1, 2, 3, 4)", "No matching function for overloaded 'Time_IsSameDay'"},
       {"Time():IsSameDay(1)", "Invalid argument 2"},
       {"timer()", "No matching function for overloaded 'new_timer'"},
       {"HttpFileDownloader(WebURL('http://a.test/'))", "No matching function for overloaded 'new_HttpFileDownloader'"},
       {"Shell_NavigateTo(1, 2, 3)", "No matching function for overloaded 'Shell_NavigateTo'"},
       {"PhoneMakeCall()", "No matching function for overloaded 'PhoneMakeCall'"}});
}

TEST_F(ServiceScriptTest, GetDigitCountsFromTheUnitsAndNeverFails) {
  struct Case {
    const char* call;
    const char* digit;
  };
  const Case cases[] = {
      {"1234, 1", "4"}, {"1234, 3", "2"},  {"1234, 5", "0"},        {"-123, 1", "-3"},
      {"1234, 0", "4"}, {"1234, -2", "4"}, {"2147483647, 10", "2"}, {"2147483647, 11", "0"},
      {"7, 32", "0"},   {"7, 40", "0"},    {"1234.9, 2.9", "3"},    {"1234, 65537", "4"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.call);
    ASSERT_EQ(Script(std::string("digit = NumberUtilities_GetDigit(") + test.call + ")"), "");
    EXPECT_EQ(Value("digit"), test.digit);
  }
}

TEST_F(ServiceScriptTest, ShellFunctionsDispatchByTheirArguments) {
  shell::testing::Control shellLibrary;
  phone::testing::Control phone;
  ASSERT_EQ(Script("locations = {}\n"
                   "Shell_GetOnNavigateTo():Connect(function(location) locations[#locations + 1] = location end)\n"
                   "Shell_NavigateTo(ShellLocation_Email)\n"
                   "Shell_NavigateTo('9', 'MyMail')\n"
                   "Shell_NavigateTo('ShellLocation::Clock', '')\n"
                   "Shell_ComposeMessage('SMS', '555', 'Hi', 'There')\n"
                   "fired = table.concat(locations, ',')\n"
                   "PhoneMakeCall('555 0100', 'Bob')\n"
                   "PhoneMakeCall(5550100)\n"
                   "picked = Shell_PickPicture(false, '')\n"
                   "rights = Shell_HaveDRMRightsToFile('\\\\pic.jpg', true)"),
            "");
  ExpectGlobals({{"fired", "9,9,1,14"}, {"picked", ""}, {"rights", "true"}});
  const auto launches = process::testing::Launches();
  ASSERT_EQ(launches.size(), 4u);
  EXPECT_EQ(launches[0].arguments, (std::vector<std::string>{"-service", ""}));
  EXPECT_EQ(launches[1].arguments, (std::vector<std::string>{"-service", "MyMail"}));
  EXPECT_EQ(launches[2].program, "ctlpnl.exe");
  EXPECT_EQ(launches[3].arguments.size(), 8u);
  const auto calls = phone.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].recordSize, 28u);
  EXPECT_EQ(calls[0].flags, 1u);
  EXPECT_EQ(calls[0].destination, u"555 0100");
  EXPECT_EQ(calls[0].calledParty, u"Bob");
  EXPECT_FALSE(calls[0].appName || calls[0].comment);
  EXPECT_FALSE(calls[1].destination);  // a number is no text
  EXPECT_FALSE(calls[1].calledParty);
}

}  // namespace
