// The store's views: each numbered view (1 to 28) answers one kind of query
// over the player's tables. A view checks the requested fields, counts those
// its table knows, gives the record size, and executes into the query's
// records. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/music/library/store_types.h"
#include "services/music/library/table_layout.h"
#include "services/music/library/volume.h"

namespace Lumvik::Services::Tunedeck::Library {

// What a view reads through: the mounted volume and the storages of the song tables.
struct ViewContext {
  const Volume& volume;
  const std::vector<std::u16string>& storages;
};

class View {
 public:
  explicit View(const TableSpec& table) : table_(table) {}
  virtual ~View() = default;

  // False when a field the view needs is not requested.
  virtual bool HasRequiredFields(std::uint32_t fields) const;
  std::uint32_t KnownFieldCount(std::uint32_t fields) const { return table_.KnownFieldCount(fields); }
  std::uint32_t RecordSize(std::uint32_t fields) const;
  virtual StoreResult Execute(StoreQuery& query, const ViewContext& context) const = 0;

 protected:
  const TableSpec& table_;
};

// The view of a number, or null.
const View* FindView(std::uint32_t viewId);

}  // namespace Lumvik::Services::Tunedeck::Library
