// The "tune_deck_svc" script module: the music service for page scripts.
// `MusicPlayer_Instance()` drives the outside player and raises its nine
// events; `MusicDatabase` queries the music library (views, groups, the
// artist/album tree, the now-playing list, album-art runs, playlists) into
// counted results that list generators show; `MusicConfig_Instance()`,
// `MusicBrowseStack_Instance()` and the `MusicHelper_*` functions serve the
// music pages; constants name the settings, states, tables, views and fields.
// There is no volume control.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "tune_deck_svc"; the classes are defined on the first call.
int OpenTuneDeck(lua_State* L);

// The start step: the music library store reads the storage names and starts
// watching them (it mounts its volume at its first query).
void StartMusicStore(const ShellContext& shell);

inline constexpr ScriptModule kTuneDeckModule{.name = "tune_deck_svc",
                                              .scope = ModuleScope::Preload,
                                              .open = &OpenTuneDeck,
                                              .start = &StartMusicStore,
                                              .phase = StartPhase::WarmUpStores};

}  // namespace Lumvik::Bindings
