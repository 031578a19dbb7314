// Lumvik::Softkey: what a page puts on one of the two soft keys.
//
// A text for the menu bar, a Lua function called when the key is pressed
// and a context value handed to that function. Copies share the Lua values
// through new handles; an empty soft key has an empty text and no handles.
// UI thread only, like every Lua handle.
#pragma once

#include "foundation/script/lua_object.h"
#include "foundation/string/bstring.h"

namespace Lumvik {

class Softkey {
 public:
  Softkey() = default;
  Softkey(BString text, LuaObject callback) : m_Text(std::move(text)), m_Callback(std::move(callback)) {}
  Softkey(BString text, LuaObject callback, LuaObject context)
      : m_Text(std::move(text)), m_Context(std::move(context)), m_Callback(std::move(callback)) {}

  const BString& GetText() const { return m_Text; }
  LuaObject GetContext() const { return m_Context; }
  LuaObject GetCallback() const { return m_Callback; }

  // Calls the callback with the context (nil when empty or of another
  // state) as its one argument, through the state's protected call, so
  // script errors go to the state's error handler. Nothing without a live
  // callback.
  void Press() const;

 private:
  BString m_Text;
  LuaObject m_Context;
  LuaObject m_Callback;
};

}  // namespace Lumvik
