// Lumvik::IScriptGlobal: a native object published to scripts as a Lua global.
//
// The application ("_application"), navigation requests ("_request") and
// dialog requests ("_dialog") derive from it. `PublishScriptGlobal` is the
// handler connected to a movie's OnLuaStateCreated event: it raw-sets the
// global named by GetGlobalName to GetScriptObject in the globals table of
// the state. GetScriptObject says how scripts hold the object: the
// application lives until exit, requests are watched through their life
// token and read as gone once cleaned up. The object must outlive every
// connection of the handler. UI thread.
#pragma once

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "platform/lua/lua.h"

namespace Lumvik {

class IScriptGlobal {
 public:
  virtual ~IScriptGlobal() = default;
  virtual calvane::SwigScriptObject GetScriptObject() = 0;
  virtual BString GetGlobalName() = 0;

  void PublishScriptGlobal(lua_State* L);
};

}  // namespace Lumvik
