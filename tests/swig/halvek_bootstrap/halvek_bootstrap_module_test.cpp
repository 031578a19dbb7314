// Page scripts running the bootstrap through "halvek_bootstrap_svc": the
// constants, an exchange heard through the events, and the argument checks.
#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "foundation/binding/event_face.h"
#include "foundation/binding/runtime.h"
#include "foundation/registry/registry_key.h"
#include "platform/connmgr/test_control.h"
#include "platform/lua/state.h"
#include "platform/ril/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/store/persistant_storage_provider.h"
#include "swig/halvek_bootstrap/halvek_bootstrap_module.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/lua_script.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

namespace {

using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;
using swigtest::Global;
using swigtest::RunLua;

// Runs a bootstrap exchange from Lua against a loopback HTTP server, with test controls standing
// in for the network, internet and radio layers. The script connects its handlers and starts the
// exchange; the C++ side then pumps the UI dispatcher until the completion handler has stored its
// text. Results are read from Lua globals, and the request body is checked on the server.
class HalvekModuleTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    swigrt::DefineEventFaceClass();
    // This hook lives outside the fixture and its Lua state, so TearDown resets it to null, but
    // only after the state that may use it is closed.
    calvane::SetSwigPushNewObject(swigrt::PushScriptObject);
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "halvek_bootstrap_svc", Lumvik::Bindings::kHalvekBootstrapModule.open);
    ASSERT_EQ(RunLua(L, "require 'halvek_bootstrap_svc'"), "");
  }
  void TearDown() override {
    CloseLuaState(L);
    calvane::SetSwigPushNewObject(nullptr);
    RegistryFixture::TearDown();
  }

  // As members these exist before SetUp and are destroyed after TearDown, so they outlast the Lua
  // state and the bootstrap object in it.
  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  ril::testing::TestControl radio_;
  lua_State* L = nullptr;
};

TEST_F(HalvekModuleTest, ScriptFollowsAnExchangeThroughTheEvents) {
  // These three bytes come back as the text A10, both from GetMEID and in the request body.
  radio_.AnswerUserIdentity({ril::RIL_RESULT_OK, {'A', '1', '0'}});
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, "welcome"}; });
  // The script's URL names port 80, which is redirected to whatever port the loopback server was
  // given.
  internet_.MapHost("bootstrap.test", 80, server.Port());
  Lumvik::Services::PersistantStorageProvider().SetStringValue(u"HalvekBootstrap.HttpHosts", u"bootstrap.test");

  // Handlers are connected before Start so that the first status, 0, is heard. The constants are
  // joined without separators: 0, 4, 9 and 10 give 04910. Only the type of IsOnline is checked,
  // not its answer.
  ASSERT_EQ(RunLua(L,
                   "boot = CHalvekBootstrap(nil)\n"
                   "statuses, completion = '', nil\n"
                   "boot.OnStatus:Connect(function(status) statuses = statuses .. status .. ' ' end)\n"
                   "boot.OnCompletion:Connect(function(text) completion = text end)\n"
                   "boot:SetTimeout(30000)\n"
                   "boot:Start('http://bootstrap.test/activate')\n"
                   "meid, nai, redirect = boot:GetMEID(), boot:GetNAI(), boot:GetRedirectURL()\n"
                   "constants = HalvekBootstrapStatus_Idle .. HalvekBootstrapStatus_Redirect .. "
                   "HalvekBootstrapStatus_Completed .. HalvekBootstrapStatus_Disconnected\n"
                   "online = type(boot:IsOnline())\n"
                   "updated = boot:IsUpdated('\\\\missing.xml')\n"
                   "kind = swig_type(boot)"),
            "");
  // Nothing is final when Start returns: the events arrive while the dispatcher runs. GetStatus is
  // therefore asked in a later chunk and gives 9, the Completed value, which is not among the
  // statuses the handler collected.
  ASSERT_TRUE(ui_.RunUntil([&] { return Global(L, "completion") == "Closed"; }));
  ASSERT_EQ(RunLua(L, "status = boot:GetStatus()"), "");
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"statuses", "0 1 2 3 5 "},
      {"status", "9"},
      {"meid", "A10"},
      {"nai", ""},
      {"redirect", ""},
      {"constants", "04910"},
      {"online", "boolean"},
      {"updated", "false"},
      {"kind", "Lumvik::Services::HalvekBootstrap::CHalvekBootstrap *"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(Global(L, name), value) << name;
  // Unknown fields are sent with empty values instead of being left out.
  EXPECT_EQ(server.Requests().at(0).body, "MEID=A10&MSISDN=&NAI=");
  // Called with a dot, Start takes nil as its object, hence argument 1. The constructor accepts
  // nil, as above, but refuses another bootstrap object.
  swigtest::ExpectErrors(L, {{"boot.OnStatus = nil", "Attempt to set immutable variable: OnStatus"},
                             {"boot.Start(nil, 'x')", "Invalid argument 1"},
                             {"CHalvekBootstrap(boot)", "Invalid argument 1"}});
}

}  // namespace
