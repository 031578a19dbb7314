// Lumvik::SimplePtrQueryResult<T>: a query result that is a snapshot, a
// list of records in the order the database appended them.
//
// The records are shared: the result holds one owning reference per entry,
// and a record may sit in several results (a script's AddItem puts one
// result's record into another); it lives while any result holds it. T
// derives from std::enable_shared_from_this so a record handed out as a
// plain pointer can be shared again; scripts hold a share of the record
// itself, so a kept record outlives its removal from every result. The list
// is a base of its own (SharedRecords, the scripts' vector); changing it
// changes the result.
// QueryOutDated is never fired. UI thread only; counted like every
// collection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/database/query.h"

namespace Lumvik {

template <class T>
struct SharedRecords {
  std::vector<std::shared_ptr<T>> records;
};

template <class T>
class SimplePtrQueryResult : public database::IQueryResult<T>, public SharedRecords<T> {
 public:
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(this->records.size()); }

  // The record at `index`, held by the result; null outside 0 to GetCount - 1.
  T* GetItem(std::int32_t index) override { return ShareItem(index).get(); }
  std::shared_ptr<T> ShareItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return this->records[static_cast<std::size_t>(index)];
  }

  // Appends `record` (null appends a null entry), sharing its ownership.
  void Append(std::shared_ptr<T> record) { this->records.push_back(std::move(record)); }
};

}  // namespace Lumvik
