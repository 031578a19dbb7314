// Lumvik::Services::WebFavorites::WebFavorite: one bookmark of the browser's
// hotlist, a plain value copied into and out of collections.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "platform/locale/system_time.h"

namespace Lumvik::Services::WebFavorites {

struct WebFavorite {
  std::int32_t Id = 0;
  BString Name;                       // the display name
  winlocale::FILETIME Created{0, 0};  // not taken from the file: always zero
  BString Url;
};

}  // namespace Lumvik::Services::WebFavorites
