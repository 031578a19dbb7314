// Page scripts running the news ticker through "RSSReader_svc": a message
// reaching the script's handler, read-only attributes and missing providers.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "foundation/binding/runtime.h"
#include "platform/lua/state.h"
#include "services/rss/rss_reader.h"
#include "swig/rss_reader/rss_reader_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/lua_script.h"
#include "tests/support/ticker_fixture.h"

namespace {

using swigtest::ExpectGlobals;
using swigtest::RunLua;
using tickertest::Provider;

// Runs scripts against a ticker reader while the test plays the news source, writing registry
// values or filling in provider fields. The Lua state is created after the ticker fixture and
// closed before it, so readers left in globals are finalized while their surroundings still exist.
class RSSModuleTest : public tickertest::TickerFixture {
 protected:
  void SetUp() override {
    TickerFixture::SetUp();
    // What the engine does in the shell: the event face's class, and native
    // objects handed to script handlers pushed as script objects.
    swigrt::DefineEventFaceClass();
    calvane::SetSwigPushNewObject(swigrt::PushScriptObject);
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "RSSReader_svc", Lumvik::Bindings::kRSSReaderModule.open);
    ASSERT_EQ(RunLua(L, "require 'RSSReader_svc'"), "");
  }
  void TearDown() override {
    CloseLuaState(L);
    // The hook is shared by the whole process, so it is taken back, but only after the state is
    // closed and no handler there can need it.
    calvane::SetSwigPushNewObject(nullptr);
    TickerFixture::TearDown();
  }
  lua_State* L = nullptr;
};

TEST_F(RSSModuleTest, RegistryMessageReachesTheScript) {
  const Lumvik::Services::RegistryKeyPtr settings = Qor::Services::RSSReader::MakeSettingsKey();
  ASSERT_EQ(RunLua(L,
                   "reader = RSSReader_Registry()\n"
                   "ready = reader:Init()\n"
                   "count = 0\n"
                   "reader.onMessageInfoChange:Connect(function(info)\n"
                   "  count = count + 1\n"
                   "  text = info.strDescription .. '|' .. info.strOtherInfo .. '|' .. swig_type(info)\n"
                   "end)\n"
                   "reader:Start()\n"
                   "enable = swig_type(reader.EnableRSS)"),
            "");
  // "Id" is written last because its change is what announces a message; the title and time must
  // be in place by then. They arrive as strDescription and strOtherInfo.
  settings->SetString(u"Title", u"Goal! ");
  settings->SetString(u"DateTime", u"21:00");
  settings->SetDWORD(u"Id", 3);
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "count") == "1"; }));
  // Reaching a count of 1 does not rule out a second message on its way. Waiting for the earlier
  // notifications and running what is pending would raise the count to 2 if the other writes were
  // also announced.
  ASSERT_TRUE(AwaitEarlierNotifications());
  ui_.RunPending();
  ExpectGlobals(L, {{"count", "1"},  // one change of "Id", one message
                    {"ready", "true"},
                    {"text", "Goal! |21:00|Qor::Services::RSSReader::RSSInfo *"},
                    {"enable", "Lumvik::Services::RegistryValue<unsigned int,bool > *"}});
  // Launch is called with a dot, so the Qvh reader becomes argument 1, where it is refused as the
  // wrong type.
  swigtest::ExpectErrors(L, {{"reader.EnableRSS = 1", "This variable is immutable"},
                             {"reader.onMessageInfoChange = 1", "This variable is immutable"},
                             {"reader.EnableRSS.Exists = true", "Attempt to set immutable variable: Exists"},
                             {"reader.Launch(RSSReader_API_Qvh())", "Invalid argument 1"}});
  ASSERT_EQ(RunLua(L, "reader:Stop()\nreader = nil\ncollectgarbage()"), "");
  // Starting from 1 makes sure that the 0 expected below was read from the registry, where it
  // remains after the reader has been stopped and collected.
  std::uint32_t enable = 1;
  EXPECT_TRUE(settings->GetDWORD(u"Enable", enable));
  EXPECT_EQ(enable, 0u);
}

TEST_F(RSSModuleTest, KqmxMessageAndMissingProviders) {
  // Both readers have to be tried before InstallProviders runs: without a provider, Init returns
  // false and raises no error.
  ASSERT_EQ(RunLua(L, "missing = tostring(RSSReader_API_Kqmx():Init()) .. tostring(RSSReader_API_Qvh():Init())"), "");
  InstallProviders();
  // The message fields are filled in before the reader starts, and the handler is given the time
  // passed by Elapse to receive them. The speed of 250 comes back as nScrollSpeed.
  tickertest::SetField(Provider().kqmx.title, std::string_view("Title"));
  Provider().speed = 250;
  Provider().has = true;
  ASSERT_EQ(RunLua(L,
                   "reader = RSSReader_API_Kqmx()\n"
                   "ready = reader:Init()\n"
                   "reader.onMessageInfoChange:Connect(function(info)\n"
                   "  got = info.strTitle .. ' ' .. info.nScrollSpeed .. ' ' .. info.iScrollTime\n"
                   "  info.IsRed = 5\n"
                   "end)\n"
                   "reader:Start()"),
            "");
  Elapse(2000);
  ExpectGlobals(L, {{"missing", "falsefalse"}, {"ready", "true"}, {"got", "Title 250 3"}});
}

// A message kept from a handler reads the last message after its reader is
// collected; EnableRSS, a device-status value, is complete without that
// module and keeps its reader.
TEST_F(RSSModuleTest, KeptObjectsOutliveTheirReader) {
  const Lumvik::Services::RegistryKeyPtr settings = Qor::Services::RSSReader::MakeSettingsKey();
  ASSERT_EQ(RunLua(L,
                   "reader = RSSReader_Registry()\n"
                   "reader:Init()\n"
                   "reader.onMessageInfoChange:Connect(function(info) kept = info end)\n"
                   "reader:Start()"),
            "");
  settings->SetString(u"Title", u"Kept");
  settings->SetDWORD(u"Id", 4);
  ASSERT_TRUE(ui_.RunUntil([&] { return swigtest::Global(L, "kept") != "nil"; }));
  // The first row makes nothing, since the handler has already stored its argument in kept. The
  // second takes EnableRSS from a temporary reader that was never initialized.
  swigtest::ExpectKept(L, {{"", "reader:Stop()\nreader = nil", "kept.strDescription", "Kept"},
                           {"enable = RSSReader_API_Qvh().EnableRSS", "",
                            "type(enable.Value) .. ' ' .. type(enable.OnValueChanged)", "boolean userdata"}});
}

}  // namespace
