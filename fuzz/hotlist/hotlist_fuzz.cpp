// Parses arbitrary bytes as a browser hotlist, with and without skipping
// folder contents, with no limit and with a limit of one, and reads every
// bookmark it gives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/favorites/hotlist_parser.h"

using Lumvik::Services::WebFavorites::ParseHotlist;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  for (const bool skipFolders : {false, true}) {
    for (const std::uint32_t maxCount : {0xFFFFFFFFu, 1u}) {
      const auto favorites = ParseHotlist(content, skipFolders, maxCount);
      if (!favorites) continue;
      for (const auto& favorite : *favorites) {
        favorite.Name.view();
        favorite.Url.view();
      }
    }
  }
  return 0;
}
