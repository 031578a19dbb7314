// The "messaging_svc" script module: mail accounts, message stores with
// their live query results and messages, SMS conversations, and the list
// generators that show them.
//
// A script lists `MailAccountDatabase(logger):Select()`, opens a store with
// `MailDatabase(name, logger)`, selects its messages with a
// `MailWhereCondition` and `MailSortBy`, and follows one number's
// conversation with `MessageThreader(name, number, logger)`, shown grouped
// through `SequentialLibraryGeneratorIThreadedMessage` or
// `LUASequentialGeneratorIThreadedMessage`.
//
// Like every bindings module it opens into the globals when required.
// UI thread only; exceptions of the stores reach the calling script.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "messaging_svc"; the classes are defined on the first call.
int OpenMessaging(lua_State* L);

inline constexpr ScriptModule kMessagingModule{"messaging_svc", ModuleScope::Preload, &OpenMessaging};

}  // namespace Lumvik::Bindings
