// The network bootstrap as page scripts see it.
#include "foundation/binding/binding.h"
#include "foundation/binding/constant_table.h"
#include "foundation/log/scoped_log.h"
#include "foundation/script/out_param.h"
#include "platform/lua/guard.h"
#include "services/halvek_bootstrap/halvek_bootstrap.h"
#include "swig/halvek_bootstrap/halvek_bootstrap_module.h"

namespace Lumvik::Bindings {

namespace {

using Services::HalvekBootstrap::CHalvekBootstrap;
using Services::HalvekBootstrap::HalvekBootstrapStatus;
using swigrt::Class;

// IsOnline, ConnectToNetwork and IsUpdated are static in the service, while scripts call them on
// an object. These wrappers accept the object to fit the method form and ignore it, so the answer
// does not depend on which instance is asked.
bool IsOnline(CHalvekBootstrap&) { return CHalvekBootstrap::IsOnline(); }
// The result has the enumeration's type, so a script compares it with the same constants that it
// uses for `GetStatus`.
HalvekBootstrapStatus ConnectToNetwork(CHalvekBootstrap&) { return CHalvekBootstrap::ConnectToNetwork(); }
bool IsUpdated(CHalvekBootstrap&, const BString& path) { return CHalvekBootstrap::IsUpdated(path); }

void DefineClasses() {
  // The three network questions are bound through the wrappers above, the other methods directly
  // to the members. The constructor takes exactly one argument, the logger pointer.
  Class<CHalvekBootstrap>("CHalvekBootstrap", "Lumvik::Services::HalvekBootstrap::CHalvekBootstrap *")
      .Constructor(swigrt::Construct<CHalvekBootstrap, Log::IScopedLog*>)
      .Method<&CHalvekBootstrap::Start>("Start")
      .Method<&CHalvekBootstrap::Stop>("Stop")
      .Method<&CHalvekBootstrap::SetTimeout>("SetTimeout")
      .Method<IsOnline>("IsOnline")
      .Method<IsUpdated>("IsUpdated")
      .Method<ConnectToNetwork>("ConnectToNetwork")
      .Method<&CHalvekBootstrap::GetStatus>("GetStatus")
      .Method<&CHalvekBootstrap::GetMEID>("GetMEID")
      .Method<&CHalvekBootstrap::GetMSISDN>("GetMSISDN")
      .Method<&CHalvekBootstrap::GetNAI>("GetNAI")
      .Method<&CHalvekBootstrap::GetRedirectURL>("GetRedirectURL")
      .Event<&CHalvekBootstrap::OnStatus>("OnStatus")
      .Event<&CHalvekBootstrap::OnCompletion>("OnCompletion");
  swigrt::Enumeration<HalvekBootstrapStatus>("HalvekBootstrapStatus",
                                             "Lumvik::Services::HalvekBootstrap::HalvekBootstrapStatus *");
  // The loggers' and the boolean holder's classes are the core module's.
  swigrt::NameType<Log::IScopedLog>("Lumvik::Log::IScopedLog *");
  // The name alone is enough for this module to recognise a boolean holder that a script passes
  // in; its members are not defined here.
  swigrt::NameType<out_param<bool>>("out_param<bool > *");
}

// The values come from the service's own enumerators, not from copied numbers, so what OnStatus
// delivers matches what scripts compare with. An enumerator added to the service needs a row here
// before scripts can name it. The family and entry names are joined for scripts, as in
// HalvekBootstrapStatus_Idle.
swigrt::ConstantTable Constants() {
  using namespace Services::HalvekBootstrap;
  return {
      {"HalvekBootstrapStatus",
       {{"Idle", HalvekBootstrapStatus_Idle},
        {"Connecting", HalvekBootstrapStatus_Connecting},
        {"Connected", HalvekBootstrapStatus_Connected},
        {"SendingRequest", HalvekBootstrapStatus_SendingRequest},
        {"Redirect", HalvekBootstrapStatus_Redirect},
        {"ReceiveResponse", HalvekBootstrapStatus_ReceiveResponse},
        {"Closed", HalvekBootstrapStatus_Closed},
        {"Unknown", HalvekBootstrapStatus_Unknown},
        {"Error", HalvekBootstrapStatus_Error},
        {"Completed", HalvekBootstrapStatus_Completed},
        {"Disconnected", HalvekBootstrapStatus_Disconnected}}},
  };
}

const swigrt::ModuleDefinition& HalvekBootstrapModule() {
  static const swigrt::ModuleDefinition module = [] {
    // Describes the classes before the definition below collects their types.
    DefineClasses();
    using namespace Services::HalvekBootstrap;
    // The boolean holder and the event face are listed beside the module's own two types. The
    // logger type is only named in DefineClasses and is not listed.
    return swigrt::ModuleDefinition{"halvek_bootstrap_svc",
                                    {swigrt::TypeOf<CHalvekBootstrap>(), swigrt::TypeOf<HalvekBootstrapStatus>(),
                                     swigrt::TypeOf<out_param<bool>>(), swigrt::EventFaceType()},
                                    {},
                                    swigrt::ConstantsOf(Constants())};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, HalvekBootstrapModule()); }

}  // namespace

int OpenHalvekBootstrap(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
