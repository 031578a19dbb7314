// The engine's own script face: its classes as scripts see them, and the
// `molvo` table of each movie's state (SCRIPTING.md lists the names).
//
// Engine objects are pushed borrowed through the push layer
// (script_push.h) with the type records below; their class records give
// them methods and the OnUpdate/OnLoad event faces. UI thread only.
#pragma once

#include "platform/lua/lua.h"
#include "molvo/script_push.h"

namespace molvo {

class Movie;

enum class EngineClass { Asset, Group, Component, Text, List, ListItem, Movie };

// The type record of an engine class ("_p_molvo__Component", "molvo::Component *").
swig_type_info* EngineType(EngineClass engineClass);

// Sets the global table `molvo` of L for `movie`, and the location classes
// `URL` and `WebURL` (constructors taking the location's text; methods
// ToString, GetParameter, SetParameter, HasParameter).
void OpenEngineFace(lua_State* L, Movie* movie);

}  // namespace molvo
