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
// Its start step, the first of the shell's, opens the contacts store and fills
// its favourites cache with one favourites query; a store that cannot open is
// logged ("Contacts", level 3), the shell runs on and the next use of the
// contacts tries again.
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "contacts_database_svc"; the classes are defined on the first call.
int OpenContactsDatabase(lua_State* L);

// The start step.
void WarmUpContacts(const ShellContext& shell);

inline constexpr ScriptModule kContactsDatabaseModule{.name = "contacts_database_svc",
                                                      .scope = ModuleScope::Preload,
                                                      .open = &OpenContactsDatabase,
                                                      .start = &WarmUpContacts,
                                                      .phase = StartPhase::WarmUpStores};

}  // namespace Lumvik::Bindings
