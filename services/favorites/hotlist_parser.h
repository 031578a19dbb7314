// The hotlist parser: the bookmarks of a browser hotlist file (the Opera
// hotlist text format), as the shell reads it.
//
// The text is bytes: an optional UTF-8 byte-order mark, the header line
// "Opera Hotlist version 2.0", "Options:" naming "encoding=utf8" and
// "version=3" (in any order, among other options), then "#FOLDER", "#URL" and
// "-" records. A bookmark's keys are written with two equals signs and come
// in this order: ID==digits, NAME==text, optionally CREATED==digits, URL==text.
// With `skipFolderContents`, everything from "#FOLDER" to the next line that
// begins with "-" is passed over; without it, folders are flattened.
//
// Rules kept from the format's reader: a text whose header or options do not
// match gives nothing; a damaged record or unknown text ends the parse and
// the bookmarks read before it are kept; the maximum count is checked after
// each added bookmark, so 0 still gives one. Names are UTF-8; addresses take
// each byte as one character (the fixed 8-bit mapping of __ASCIIToBString);
// an ID beyond the 32-bit range counts as the largest 32-bit number.
// Pure function; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "services/favorites/web_favorite.h"

namespace Lumvik::Services::WebFavorites {

// The bookmarks of `content` (ending at its end or at its first NUL byte), or
// nothing when the header or the options line does not match.
std::optional<std::vector<WebFavorite>> ParseHotlist(std::string_view content, bool skipFolderContents,
                                                     std::uint32_t maxCount);

}  // namespace Lumvik::Services::WebFavorites
