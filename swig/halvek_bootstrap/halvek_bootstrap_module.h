// The "halvek_bootstrap_svc" script module: the Halvek edition's network
// bootstrap for page scripts. A script makes a CHalvekBootstrap (with a
// logger or nil), connects to OnStatus (called with a HalvekBootstrapStatus
// number) and OnCompletion (called with "Closed" or a redirect's location),
// and Start()s it with the https location to post the identity to; Stop()
// ends it. IsOnline, ConnectToNetwork and IsUpdated answer the pages'
// network questions.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "halvek_bootstrap_svc"; the classes are defined on the first call.
int OpenHalvekBootstrap(lua_State* L);

inline constexpr ScriptModule kHalvekBootstrapModule{"halvek_bootstrap_svc", ModuleScope::Preload,
                                                     &OpenHalvekBootstrap};

}  // namespace Lumvik::Bindings
