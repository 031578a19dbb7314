// Lumvik::SimplePtrQueryResult<T>: a query result that is a snapshot, a
// list of records in the order the database appended them.
//
// The records are shared: the result holds one owning reference per entry,
// and a record may sit in several results (a script's AddItem puts one
// result's record into another); it lives while any result holds it. T
// derives from std::enable_shared_from_this so a record handed out as a
// plain pointer can be shared again. The list is also the script's vector
// (Items); changing it changes the result. QueryOutDated is never fired.
// UI thread only; counted like every collection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "services/database/query.h"

namespace Lumvik {

template <class T>
class SimplePtrQueryResult : public database::IQueryResult<T> {
 public:
  using Items = std::vector<std::shared_ptr<T>>;

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_Items.size()); }

  // The record at `index`, owned by the result; null outside 0 to GetCount - 1.
  T* GetItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_Items[static_cast<std::size_t>(index)].get();
  }

  // Appends `record`, sharing its ownership; null is ignored.
  void AddItem(T* record) {
    if (record) m_Items.push_back(record->shared_from_this());
  }
  void Append(std::shared_ptr<T> record) { m_Items.push_back(std::move(record)); }

  Items& GetItems() { return m_Items; }

 private:
  Items m_Items;
};

}  // namespace Lumvik
