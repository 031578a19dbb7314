// The "call_log_database_svc" script module: the phone's call history for
// page scripts. A script makes a `CallLogDatabase` (optionally capped with
// `LastNumberOfCalls`) and a `CallLogWhereCondition` (SetCondition("Filter",
// Operator_Equals, CallLogWhereCondition_Missed ...)), `Select`s a counted
// "CallLogQueryResult" of "CallLogContact" records (times, kind, flags,
// texts and the matched contact, a "PoomContact" of "contacts_database_svc"),
// deletes calls, and shows them through a `LibraryGeneratorCallLogContact`.
//
// A script holds a share of a record itself: a kept record reads its values
// whatever later happens to the result or vector it came from. Like every
// bindings module it opens into the globals when required. UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "call_log_database_svc"; the classes are defined on the first call.
int OpenCallLogDatabase(lua_State* L);

inline constexpr ScriptModule kCallLogDatabaseModule{"call_log_database_svc", ModuleScope::Preload,
                                                     &OpenCallLogDatabase};

}  // namespace Lumvik::Bindings
