// Lumvik::Services::WebFavorites::WebFavorite: one bookmark of the browser's
// hotlist, a plain value copied into and out of collections. Scripts see it
// as "WebFavorite", also as the items of the favourite list generators: a
// collection holds its bookmarks in shared ownership, so a script handed one
// holds a share of it (a copy is a new bookmark, owned by whoever copies it).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "platform/locale/system_time.h"

namespace Lumvik::Services::WebFavorites {

struct WebFavorite : std::enable_shared_from_this<WebFavorite> {
  std::int32_t Id = 0;
  BString Name;                       // the display name
  winlocale::FILETIME Created{0, 0};  // not taken from the file: always zero
  BString Url;
};

}  // namespace Lumvik::Services::WebFavorites

template <>
struct calvane::ScriptType<Lumvik::Services::WebFavorites::WebFavorite>
    : calvane::ScriptTypeSlot<Lumvik::Services::WebFavorites::WebFavorite> {};
