// The engine's script loading and Lua error reporting, shared by movies,
// assets and the shell's page scripts.
//
// A script error is a warning: it is reported as a problem of "molvo"
// (platform/debug/problem_report.h: the shell's log and stderr), as
// "Lua error: <file>:<line>: <message>", and reaches the engine's trace
// (Debug::OnTrace) with the traceback of the script's calls. A chunk that
// does not load is reported by LuaError; an error raised while a script runs
// by the state's error handler, `ReportScriptError`, which every movie's state
// gets: it runs where the error was raised. A movie's chunks are named after
// its file (ChunkName) and count the file's lines (manifest.h), so the file
// and line are those of the movie file.
//
// UI thread only, like every Lua state.
#pragma once

#include <string>

#include "foundation/string/bstring.h"
#include "platform/lua/lua.h"

namespace molvo {

// The name of a chunk of the movie file at `moviePath`, which Lua's messages
// show as the file's name.
std::string ChunkName(const BString& moviePath);

// Reports the error message on top of L's stack ("Lua error: <message>")
// and pops it.
void LuaError(lua_State* L);

// The error handler of protected calls: reports "Lua error: <message>" (led
// by the file and line of the innermost script when the message names none)
// with a traceback on the trace, and answers the message as the call's error
// value.
int ReportScriptError(lua_State* L);

// Calls the function below the top `arguments` values through the state's
// protected call. On an error the error value is popped (reported by the
// error handler, or by LuaError in a state that has none) and false is
// answered; else the `results` stay pushed and true is answered.
bool CallScript(lua_State* L, int arguments, int results);

// Loads a script file as a chunk onto L's stack, as luaL_loadfile does;
// `path` is a device path ("\Windows\a.lua"), a "file://" location or a
// Linux path. Returns 0 or the Lua error status with the message pushed.
int LuaLoadFile(lua_State* L, const BString& path);

}  // namespace molvo
