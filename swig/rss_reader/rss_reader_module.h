// The "RSSReader_svc" script module: the news ticker for page scripts. A
// script makes one of the readers "RSSReader_API_Kqmx", "RSSReader_API_Qvh"
// or "RSSReader_Registry", calls Init (false when its provider is missing),
// connects to onMessageInfoChange (called with the reader's "RSSInfo"),
// Start()s it, scrolls the message, Launch()es the detail on a tap and
// Stop()s it when the page goes. "EnableRSS" is the device-status value
// "EnableOnHomeScreen" (class "registryvalue_unsignedint_bool" of the
// device-status module).
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "RSSReader_svc"; the classes are defined on the first call.
int OpenRSSReader(lua_State* L);

inline constexpr ScriptModule kRSSReaderModule{"RSSReader_svc", ModuleScope::Preload, &OpenRSSReader};

}  // namespace Lumvik::Bindings
