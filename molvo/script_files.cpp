#include "molvo/script_files.h"

#include <string>

#include "molvo/file_path.h"
#include "molvo_base/debug.h"
#include "platform/debug/problem_report.h"
#include "platform/lua/convert.h"
#include "platform/lua/state.h"
#include "platform/text/utf.h"

namespace molvo {

namespace {

// Levels of a traceback shown from the innermost call; deeper ones are cut.
constexpr int kTracebackLevels = 20;

std::string MessageAt(lua_State* L, int index) {
  if (lua_isstring(L, index)) return std::string(luaconv::ReadUtf8(L, index));
  return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}

std::string CallLine(lua_State* L, lua_Debug& call) {
  lua_getinfo(L, "Snl", &call);
  std::string line = "\n\t";
  line += call.short_src;
  if (call.currentline > 0) line += ":" + std::to_string(call.currentline);
  if (*call.namewhat != '\0') {
    line += std::string(": in function '") + call.name + "'";
  } else if (*call.what == 'm') {
    line += ": in main chunk";
  } else if (*call.what == 'C') {
    line += ": in a native function";
  } else {
    line += ": in function <" + std::string(call.short_src) + ":" + std::to_string(call.linedefined) + ">";
  }
  return line;
}

// "<file>:<line>" of the innermost script function running at or above
// `level`; empty when none is.
std::string ScriptLocation(lua_State* L, int level) {
  lua_Debug call{};
  for (; lua_getstack(L, level, &call); ++level) {
    lua_getinfo(L, "Sl", &call);
    if (call.currentline > 0) return std::string(call.short_src) + ":" + std::to_string(call.currentline);
  }
  return {};
}

// The message, led by `location` unless it names it already.
std::string Located(const std::string& message, const std::string& location) {
  if (location.empty() || message.starts_with(location + ":")) return message;
  return location + ": " + message;
}

// A script error is a warning of the engine's: the log and stderr get its
// message, the engine's trace the whole report.
void Report(const std::string& message, const std::string& details) {
  debugout::ReportProblem(debugout::ProblemLevel::Warning, "molvo", "Lua error: " + message);
  Debug::Trace("Lua error: " + message + details);
}

std::string Traceback(lua_State* L) {
  std::string traceback = "\nstack traceback:";
  lua_Debug call{};
  int level = 1;  // above the handler itself
  for (; level <= kTracebackLevels && lua_getstack(L, level, &call); ++level) traceback += CallLine(L, call);
  if (lua_getstack(L, level, &call)) traceback += "\n\t...";
  return traceback;
}

}  // namespace

std::string ChunkName(const BString& moviePath) { return "@" + text::Utf16ToUtf8(moviePath.view()); }

void LuaError(lua_State* L) {
  const std::string message = MessageAt(L, -1);
  lua_pop(L, 1);
  Report(message, {});
}

int ReportScriptError(lua_State* L) {
  // A failure here must not become a second error inside the failing call.
  try {
    Report(Located(MessageAt(L, 1), ScriptLocation(L, 1)), Traceback(L));
  } catch (...) {
  }
  lua_settop(L, 1);
  return 1;
}

bool CallScript(lua_State* L, int arguments, int results) {
  LuaStateContext* context = lua_getawesomedata(L);
  if (LuaStateContext::ProtectedCall(context, arguments, results) == 0) return true;
  if (context && context->errorHandler) {
    lua_pop(L, 1);
  } else {
    LuaError(L);
  }
  return false;
}

int LuaLoadFile(lua_State* L, const BString& path) {
  const auto file = ResolveFilePath(path.view());
  if (!file) {
    lua_pushstring(L, "cannot open a path outside the device root");
    return LUA_ERRFILE;
  }
  return luaL_loadfile(L, file->c_str());
}

}  // namespace molvo
