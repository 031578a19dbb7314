// The "contacts_database_svc" script module: contacts for page scripts.
// `ContactDatabase_Instance()` is the contacts database: scripts select
// contacts with a `ContactWhereCondition` into counted results that list
// generators show, find a contact by id or number, pick one and follow the
// store's changes through its events. A `PoomContact` offers its text
// properties as Get/Set methods and attributes, its picture as a texture, its
// default contact method and ConnectVia; `ContactProperty` values in a
// `ContactPropertyCollection` read and write many properties at once.
// `ContactPropertyID_*` constants name the properties.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "contacts_database_svc"; the classes are defined on the first call.
int OpenContactsDatabase(lua_State* L);

inline constexpr ScriptModule kContactsDatabaseModule{"contacts_database_svc", ModuleScope::Preload,
                                                      &OpenContactsDatabase};

}  // namespace Lumvik::Bindings
