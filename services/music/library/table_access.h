// TableAccess: reading and writing the records of one open table (volume.h)
// as records of the fields its TableSpec knows. UI thread.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "services/music/library/store_types.h"
#include "services/music/library/table_layout.h"
#include "services/music/library/volume.h"

namespace Lumvik::Services::Tunedeck::Library {

class TableAccess {
 public:
  TableAccess(Table& table, const TableSpec& spec) : table_(table), spec_(spec) {}

  // Appends every record (from the first on) with the fields of `mask`.
  // False for a field the table does not know.
  bool ReadRecords(std::uint32_t mask, std::vector<Record>& out);
  // The same over the records whose first sort properties equal `values`.
  bool ReadRecordsWhereValuesEqual(std::uint32_t mask, std::span<const edb::CEPROPVAL> values,
                                   std::vector<Record>& out);
  // Adds the one text field of `mask` of every record equal on `values` to
  // `set`, unless an equal text is there already.
  bool GatherStringFieldValuesSetWhereValuesEqual(std::uint32_t mask, std::span<const edb::CEPROPVAL> values,
                                                  std::vector<std::u16string>& set);
  // Writes `insert.records` as new records; counts them in `insert.written`.
  bool InsertRecords(StoreInsert& insert);
  // Deletes every record.
  bool ClearRecords();

  // The seek value of `field` from a query parameter: a number field takes a
  // number (else 0), a text field a text (else the empty text).
  static edb::CEPROPVAL ConditionValue(const FieldSpec& field, const FieldValue& parameter);

 private:
  template <class Visit>
  bool ReadEach(const std::vector<const FieldSpec*>& fields, std::span<const edb::CEPROPVAL> values, Visit visit);

  Table& table_;
  const TableSpec& spec_;
};

}  // namespace Lumvik::Services::Tunedeck::Library
