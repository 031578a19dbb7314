// Hit testing: which components of a movie's tree lie under a point of the
// engine window, and whose script a touch on one of them goes to.
//
// A component is under the point when the point lies inside its bounds
// placed in the window (its position added to those of the components above
// it; right and bottom edges excluded) and the stage draws it: it and every
// component above it are visible and not fully transparent. A component
// without size is never hit itself, but its children can be. Colour and
// image do not matter: a transparent row is still a row.
//
// The order is the order a touch looks for its receiver: the dialogs (the
// group "ModalDock") first, then the shown page (the group "GizmoDock"), then
// the rest of the tree; within each, front to back (children before their
// parent, later siblings before earlier ones, the reverse of drawing).
//
// The result holds life tokens: a script called for one component may
// destroy others, which then read null. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "molvo/asset.h"
#include "platform/lua/lua.h"

namespace molvo {

// The components of `root`'s tree under (x, y), as life tokens, in touch order.
std::vector<std::shared_ptr<Asset*>> ComponentsAt(Group& root, std::int32_t x, std::int32_t y);

// The Lua state of the movie that `component` belongs to: that of the
// nearest clip character shown by it or by a component above it (a page, a
// dialog, a list row), else that of the movie whose tree holds it; null when
// that movie has no state.
lua_State* OwnLuaState(const Component& component);

}  // namespace molvo
