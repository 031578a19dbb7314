// TableSpec: what the store knows of one table of the player's volume: its
// database name (none for the song tables, which are named by storage), its
// fields and its sort orders. The five tables are built once from the
// volume's layout (platform/tunedeck/volume_layout.h). Immutable; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/edb/edb.h"

namespace Lumvik::Services::Tunedeck::Library {

struct FieldSpec {
  std::uint32_t externalId;
  edb::CEPROPID propId;
  std::uint32_t size;  // bytes in a record: 8 for the wide types, else 4

  bool IsText() const { return edb::TypeFromPropId(propId) == edb::CEVT_LPWSTR; }
};

class TableSpec {
 public:
  static constexpr std::size_t kMaximumFields = 32;

  TableSpec(std::u16string name, std::vector<FieldSpec> fields, std::vector<edb::SORTORDERSPECEX> sortOrders);

  const std::u16string& Name() const { return name_; }
  const std::vector<FieldSpec>& Fields() const { return fields_; }
  // Logs and gives nothing for an index beyond the table's sort orders.
  const edb::SORTORDERSPECEX* SortSpec(std::size_t index) const;

  // The fields of `mask` in field-index order, and how many of its bits are fields of this table.
  std::vector<const FieldSpec*> FieldsOf(std::uint32_t mask) const;
  std::uint32_t KnownFieldCount(std::uint32_t mask) const;
  bool KnowsAll(std::uint32_t mask) const;
  const FieldSpec* Field(std::uint32_t externalId) const;

 private:
  std::u16string name_;
  std::vector<FieldSpec> fields_;
  std::vector<edb::SORTORDERSPECEX> sortOrders_;
};

// The tables, by table id (TID_SONG ... TID_PLAYLISTSONGS), and "group_info".
const TableSpec* TableSpecOf(std::uint32_t tableId);
const TableSpec& SongTable();
const TableSpec& GroupTable();

}  // namespace Lumvik::Services::Tunedeck::Library
