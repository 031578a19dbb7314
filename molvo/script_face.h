// The engine's own script face: its classes as scripts see them, the
// `molvo` table of each movie's state (SCRIPTING.md lists the names) and the
// engine's push operation. The class of event faces (Connect, Disconnect;
// foundation/binding/event_face.h) is defined with the engine's classes.
//
// The classes are declared with the binding toolkit (foundation/binding),
// like every bindings module, on first use of their type records. Engine
// objects are pushed as they present themselves (GetScriptObject: the class
// of their dynamic type, watched through their life token, so a script that
// keeps an asset of a page that has gone gets "molvo: the object is null or
// of another class" instead of freed memory); the object a method is called on is read
// as an Asset (or the Movie) and narrowed by its dynamic type. UI thread only.
#pragma once

#include <memory>

#include "foundation/binding/records.h"
#include "foundation/script/script_object.h"
#include "platform/lua/lua.h"

// The engine's push operation, installed as calvane's by molvoInitialize: a
// new userdata holding the object as it says, the class metatable attached
// when the type has a class record; nil for a null object or a null type.
void SwigPushNewObject_molvo(lua_State* L, const calvane::SwigScriptObject& object);

namespace molvo {

class Image;
class Movie;

enum class EngineClass { Asset, Group, Component, Text, List, ListItem, Movie };

// The type record of an engine class ("_p_molvo__Component", "molvo::Component *").
swig_type_info* EngineType(EngineClass engineClass);

// Sets the global table `molvo` of L for `movie`, and the location classes
// `URL` and `WebURL` (constructors taking the location's text; methods
// ToString, GetParameter, SetParameter, HasParameter).
void OpenEngineFace(lua_State* L, Movie* movie);

// Pushes an image that the script holds a share of (nil for none), so the
// image outlives its holder's next change for as long as the script keeps it.
// Its class (GetWidth, GetHeight) is the engine's, defined here if no movie
// has opened the engine face yet.
void PushSharedImage(lua_State* L, std::shared_ptr<const Image> image);

}  // namespace molvo
