/*
 * Creates movies, connects their Lua hooks and loads them in the user's locale. CreateMovie tries
 * the given location first and then its ".molvo" counterpart. MovieLocaleName prefers the registry
 * override to the system's UI language.
 */
#include "app/launch/shell_movie.h"

#include <new>

#include "app/config/program_folder.h"
#include "app/window/shell_messages.h"
#include "molvo/locale.h"
#include "platform/locale/user_language.h"
#include "platform/lua/allocator.h"
#include "platform/registry/registry.h"
#include "platform/windows/queue.h"

namespace Lumvik {

// Paired with the operator delete below: a block from fast_malloc must go back through fast_free.
// A null block becomes std::bad_alloc, since this form of operator new must not return null.
void* ShellMovie::operator new(std::size_t size) {
  if (void* block = fast_malloc(size)) return block;
  throw std::bad_alloc();
}

void ShellMovie::operator delete(void* block) noexcept { fast_free(block); }

namespace {

// The "LocaleOverride" value when it is a REG_DWORD.
bool ReadLocaleOverride(std::uint32_t& language) {
  winreg::HKEY key = nullptr;
  if (winreg::RegOpenKeyEx(winreg::HKEY_LOCAL_MACHINE, u"Software\\Qor\\Lumvik", 0, winreg::KEY_READ, &key) != 0) {
    return false;
  }
  std::uint32_t type = 0;
  std::uint32_t value = 0;
  std::uint32_t size = sizeof(value);
  // `size` goes in as the buffer's capacity and comes back as the bytes stored. Unless the type
  // and size both fit, `language` stays untouched and the caller falls back to the UI language.
  const bool found = winreg::RegQueryValueEx(key, u"LocaleOverride", nullptr, &type,
                                             reinterpret_cast<std::uint8_t*>(&value), &size) == 0 &&
                     type == winreg::REG_DWORD && size == sizeof(value);
  winreg::RegCloseKey(key);
  if (found) language = value;
  return found;
}

}  // namespace

BString MovieLocaleName() {
  std::uint32_t language = 0;
  if (!ReadLocaleOverride(language)) language = winlocale::GetUserDefaultUILanguage();
  return molvo::LocaleID::GetLocaleIDByLCID(language).GetName();
}

bool CreateMovie(const MovieSetup& setup, const calvane::URL& location, bool libraryFlag,
                 molvo::Ref<molvo::Movie>& out) {
  // `out` is set before loading, so after a false result it still holds a movie; callers must go
  // by the return value.
  out = molvo::Ref<molvo::Movie>(new ShellMovie);
  // Connected before Initialize and Load, so a Lua state created during either gets the modules
  // and the global.
  if (setup.modules) out->OnLuaStateCreated.ConnectMember(setup.modules, &ScriptModules::Register);
  if (setup.scriptGlobal) out->OnLuaStateCreated.ConnectMember(setup.scriptGlobal, &IScriptGlobal::PublishScriptGlobal);
  out->Initialize(setup.window);

  BString path = ResolveIfRelative(location).ToString(calvane::URL::kNoQuery);
  if (out->Load(path, MovieLocaleName(), libraryFlag)) {
    win::PostMessage(setup.window, WM_RENDER_REQUEST, 0, 0);
    return true;
  }
  // The second try turns "home.kv" into "home.molvo" in any letter case and uses the fixed locale
  // "en-us". A path without ".kv" is tried again unchanged.
  path.findreplacecaseless(u".kv", u".molvo");
  return out->Load(path, u"en-us", libraryFlag);
}

}  // namespace Lumvik
