// The "favorites_svc" script module: web favourites for page scripts. A
// script makes an `OperaFavoriteLoader(path)` over a hotlist file, `Load`s
// it (with or without folder contents, up to a count) into a counted
// "SimpleCollectionWebFavorite" of "WebFavorite" records, shows them through
// a `LibraryGeneratorWebFavorite` and asks `IsDataStaleSinceLoad` later.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "favorites_svc"; the classes are defined on the first call.
int OpenFavorites(lua_State* L);

inline constexpr ScriptModule kFavoritesModule{"favorites_svc", ModuleScope::Preload, &OpenFavorites};

}  // namespace Lumvik::Bindings
