/*
 * Runs a soft key by pushing its Lua function and then the context value, the order a one-argument
 * protected call needs.
 */
#include "app/softkeys/softkey.h"

#include "platform/lua/state.h"

namespace Lumvik {

void Softkey::Press() const {
  if (!m_Callback.IsValid()) return;
  LuaStateContext* context = lua_getawesomedata(m_Callback.GetState());
  if (!context || !context->state) return;
  m_Callback.Push();
  m_Context.PushInto(context);
  if (LuaStateContext::ProtectedCall(context, 1, 0) != 0) lua_pop(context->state, 1);  // the error value
}

}  // namespace Lumvik
