// Web favourite loaders: the bookmarks of a file as a counted collection
// that scripts and list generators show, and whether the file has changed
// since.
//
// WebFavoriteLoader is the interface; OperaFavoriteLoader reads a browser
// hotlist file (hotlist_parser.h) at a device path. Each Load reads the whole
// file again and replaces the loader's collection; a collection already
// handed out keeps its own reference and stays as it was. A file that cannot
// be opened, sized or read whole, one larger than kMaxHotlistBytes, or one
// whose header does not match gives null; a damaged record gives the
// bookmarks before it. The write time remembered by the last Load that
// opened and sized the file tells IsDataStaleSinceLoad whether it changed;
// before any such Load the data is not stale.
//
// UI thread: a loader belongs to its script handle and is not shared.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include <boost/intrusive_ptr.hpp>

#include "foundation/collections/collection.h"
#include "foundation/string/bstring.h"
#include "services/favorites/web_favorite.h"

namespace Lumvik::Services::WebFavorites {

using FavoriteCollection = SimpleCollection<WebFavorite>;
using FavoriteCollectionPtr = boost::intrusive_ptr<FavoriteCollection>;

// The "no limit" of Load.
inline constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();
// Hotlists are small; a larger file is refused before anything is allocated.
inline constexpr std::int64_t kMaxHotlistBytes = 16 * 1024 * 1024;

class WebFavoriteLoader {
 public:
  virtual ~WebFavoriteLoader() = default;
  // The bookmarks of the file (see above), or null.
  virtual FavoriteCollectionPtr Load(bool skipFolderContents, std::uint32_t maxCount) = 0;
  // True when the file was written after the last Load read it.
  virtual bool IsDataStaleSinceLoad() = 0;
};

class OperaFavoriteLoader : public WebFavoriteLoader {
 public:
  // No file access yet.
  explicit OperaFavoriteLoader(BString path) : m_Path(std::move(path)) {}

  FavoriteCollectionPtr Load(bool skipFolderContents, std::uint32_t maxCount) override;
  bool IsDataStaleSinceLoad() override;

 private:
  bool m_SkipFolderContents = false;
  FavoriteCollectionPtr m_Collection;
  BString m_Path;
  // The file's last write time (a FILETIME value), once a Load has sized it.
  std::optional<std::uint64_t> m_LastWriteTime;
};

}  // namespace Lumvik::Services::WebFavorites
