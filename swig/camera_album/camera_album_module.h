// The "camera_album_svc" script module: the camera album for page scripts.
// A script makes a `QorCameraAlbum()`, `Init`s it with a mode, reads its
// entries, asks for thumbnails (the three image calls all answer the one
// `Image` the album owns, refilled by each call; a script holds a share of
// it, so a kept image outlives the album) and listens to `OnDBUpdate`,
// fired with 1 after each reload of the media list.
//
// Like every bindings module it opens into the globals when required.
// UI thread only.
#pragma once

#include "foundation/binding/script_module.h"
#include "platform/lua/lua.h"

namespace Lumvik::Bindings {

// The loader of "camera_album_svc"; the classes are defined on the first call.
int OpenCameraAlbum(lua_State* L);

inline constexpr ScriptModule kCameraAlbumModule{"camera_album_svc", ModuleScope::Preload, &OpenCameraAlbum};

}  // namespace Lumvik::Bindings
