// The shell's movies: the start movie and the movies that pages reference.
//
// A ShellMovie is an engine movie allocated with the Lua library's allocator
// (and freed with it when its last counted reference goes). CreateMovie makes
// one, connects the shell's script modules (script_modules.h) and the script
// global to its OnLuaStateCreated, and loads it in the user's language:
//  - the language is the REG_DWORD "LocaleOverride" of HKLM
//    "Software\Qor\Lumvik" when set, else the user's default UI language
//    (platform/locale/user_language.h);
//  - on success a render request (WM_RENDER_REQUEST, wParam 0) is posted
//    to the window;
//  - when that load fails, every ".kv" of the path (in any case) becomes
//    ".molvo" and the movie is loaded with "en-us"; no render request then.
// UI thread.
#pragma once

#include <cstddef>

#include "app/launch/script_modules.h"
#include "app/pages/script_global.h"
#include "foundation/url/url.h"
#include "molvo/counted.h"
#include "molvo/movie.h"
#include "platform/windows/types.h"

namespace Lumvik {

class ShellMovie final : public molvo::Movie {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* block) noexcept;
};

// What a new movie is made for: the window it draws on, the global its
// scripts see and the script modules they get (null: none).
struct MovieSetup {
  win::HWND window = 0;
  IScriptGlobal* scriptGlobal = nullptr;
  const ScriptModules* modules = nullptr;
};

// `out` receives the movie even when loading fails. A relative location is
// resolved against the program's folder.
bool CreateMovie(const MovieSetup& setup, const calvane::URL& location, bool libraryFlag,
                 molvo::Ref<molvo::Movie>& out);

// The language the movies are loaded with, as an engine locale name.
BString MovieLocaleName();

}  // namespace Lumvik
