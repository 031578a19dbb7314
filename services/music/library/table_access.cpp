/*
 * Moves records between an open table and the store's own Record type. Reading checks the field
 * mask against the TableSpec, turns it into property ids and lets ReadEach seek and fetch in
 * batches, while the callers' lambdas convert or collect each record. Seek values must match the
 * leading properties of the sort order the table was opened with. Output vectors are appended to,
 * so one vector can gather the records of several tables.
 */
#include "services/music/library/table_access.h"

#include <algorithm>

#include "services/music/library/store_trace.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace {

std::vector<edb::CEPROPID> PropIds(const std::vector<const FieldSpec*>& fields) {
  std::vector<edb::CEPROPID> ids;
  ids.reserve(fields.size());
  for (const FieldSpec* field : fields) ids.push_back(field->propId);
  return ids;
}

}  // namespace

// A parameter of the wrong type is not an error: the value keeps its default contents.
edb::CEPROPVAL TableAccess::ConditionValue(const FieldSpec& field, const FieldValue& parameter) {
  edb::CEPROPVAL value;
  value.propid = field.propId;
  if (field.IsText()) {
    if (const auto* text = std::get_if<std::u16string>(&parameter)) value.val.lpwstr = *text;
  } else if (const auto* number = std::get_if<std::int32_t>(&parameter)) {
    value.val.lVal = *number;
  }
  return value;
}

// Calls `visit` with the values of each record from the first one on, or,
// with `values`, of each record equal on them. The records come in batches
// from the first one found, which is what seeking on to each next one finds.
template <class Visit>
bool TableAccess::ReadEach(const std::vector<const FieldSpec*>& fields, std::span<const edb::CEPROPVAL> values,
                           Visit visit) {
  constexpr edb::DWORD kBatch = 512;
  const edb::HANDLE handle = table_.Handle();
  const std::vector<edb::CEPROPID> ids = PropIds(fields);
  const edb::CEOID first = values.empty() ? edb::CeSeekDatabaseEx(handle, edb::CEDB_SEEK_BEGINNING, 0)
                                          : edb::CeSeekDatabaseEx(handle, edb::CEDB_SEEK_VALUEFIRSTEQUAL, 0, values);
  // An empty table or a seek without a match counts as success with nothing visited.
  if (first == 0) return true;
  std::vector<edb::CERECORD> batch;
  edb::DWORD read = kBatch;
  // A short batch marks the end. For 1100 records the reads give 512, 512 and 76; for exactly 1024
  // a third read giving 0 ends the loop.
  while (read == kBatch) {
    batch.clear();
    read = edb::CeReadRecordBatch(handle, edb::CEDB_ALLOWREALLOC, ids, kBatch, batch, values);
    for (edb::CERECORD& record : batch) visit(record.values);
  }
  return true;
}

bool TableAccess::ReadRecords(std::uint32_t mask, std::vector<Record>& out) {
  if (!spec_.KnowsAll(mask)) {
    StoreTrace(u"TableAccess::readRecords(): Illegal external field IDs ! %u", mask);
    return false;
  }
  const auto fields = spec_.FieldsOf(mask);
  return ReadEach(fields, {}, [&](std::vector<edb::CEPROPVAL>& read) { out.push_back(Table::ToRecord(read, fields)); });
}

bool TableAccess::ReadRecordsWhereValuesEqual(std::uint32_t mask, std::span<const edb::CEPROPVAL> values,
                                              std::vector<Record>& out) {
  if (!spec_.KnowsAll(mask)) {
    StoreTrace(u"TableAccess::readRecordsWhereValuesEqual(): Illegal external field IDs ! %u", mask);
    return false;
  }
  const auto fields = spec_.FieldsOf(mask);
  return ReadEach(fields, values,
                  [&](std::vector<edb::CEPROPVAL>& read) { out.push_back(Table::ToRecord(read, fields)); });
}

bool TableAccess::GatherStringFieldValuesSetWhereValuesEqual(std::uint32_t mask, std::span<const edb::CEPROPVAL> values,
                                                             std::vector<std::u16string>& set) {
  const auto fields = spec_.FieldsOf(mask);
  // Both tests are needed: a mask of one known and one unknown bit also yields a single field.
  if (fields.size() != 1 || !spec_.KnowsAll(mask)) {
    StoreTrace(
        u"TableAccess::gatherStringFieldValuesSetWhereValuesEqual(): Only one external field id is required ! %u",
        mask);
    return false;
  }
  if (!fields[0]->IsText()) {
    StoreTrace(u"TableAccess::gatherStringFieldValuesSetWhereValuesEqual(): Queried field must be string typed !");
    return false;
  }
  return ReadEach(fields, values, [&](std::vector<edb::CEPROPVAL>& read) {
    // A record without the property counts as having an empty text, so such records together add
    // one empty entry.
    std::u16string value = (read[0].wFlags & edb::CEDB_PROPNOTFOUND) ? std::u16string() : std::move(read[0].val.lpwstr);
    // The search covers what earlier calls left in `set`, so a value found on two storages is kept
    // once.
    if (std::find(set.begin(), set.end(), value) == set.end()) set.push_back(std::move(value));
  });
}

bool TableAccess::InsertRecords(StoreInsert& insert) {
  if (!spec_.KnowsAll(insert.fields)) {
    StoreTrace(u"TableAccess::insertRecords(): Error Field IDs: %u", insert.fields);
    return false;
  }
  const auto fields = spec_.FieldsOf(insert.fields);
  // One buffer serves all records; the inner loop overwrites each slot, so nothing carries over
  // from the record before.
  std::vector<edb::CEPROPVAL> values(fields.size());
  for (const Record& record : insert.records) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // A record shorter than the mask is filled up: the 0 becomes 0 in a number field and the
      // empty text in a text field.
      values[i] = ConditionValue(*fields[i], i < record.fields.size() ? record.fields[i] : FieldValue{0});
    }
    if (edb::CeWriteRecordProps(table_.Handle(), 0, values) == 0) {
      StoreTrace(u"::CeWriteRecordProps() Failed: %u", edb::GetLastError());
      StoreTrace(u"EDB database write record failed !");
      return false;
    }
    // Counted only after the write succeeded, so on failure the count is also the index of the
    // record that failed.
    ++insert.written;
  }
  return true;
}

bool TableAccess::ClearRecords() {
  for (;;) {
    // Seeks the beginning again on each pass because the record found last time has been deleted;
    // a seek giving 0 means the table is empty.
    const edb::CEOID first = edb::CeSeekDatabaseEx(table_.Handle(), edb::CEDB_SEEK_BEGINNING, 0);
    if (first == 0) return true;
    if (!edb::CeDeleteRecord(table_.Handle(), first)) {
      StoreTrace(u"Database::clearRecords(): CeDeleteRecord Failed : %u", edb::GetLastError());
      return false;
    }
  }
}

}  // namespace Lumvik::Services::Tunedeck::Library
