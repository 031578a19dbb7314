// The vocabulary every personal-information database shares: a condition
// that can be joined with others, a sort order, the database operations and
// the counted, watchable result collection.
//
// Each database brings its own condition class and reads only conditions of
// that class; a condition of another class is refused with Lumvik::Exception.
// Conditions and sort orders are plain values owned by whoever made them; a
// database reads them during Select and keeps nothing of them. Records stay
// their caller's. Everything here is used on the UI thread; only the
// reference count of a result changes with interlocked operations.
#pragma once

#include <cstdint>

#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/collections/collection.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "services/database/operation_result.h"
#include "services/database/operator.h"

namespace Lumvik::database {

// Scripts may pass any number: the enumerations take every int value.
enum BooleanOperator : int { And = 0, Or = 1 };
enum SortDirection : int { Ascending = 0, Descending = 1 };

// One comparison set by SetCondition (a second call replaces it), or several
// combined with Join. A form the database does not support throws.
class IWhereCondition {
 public:
  virtual ~IWhereCondition() = default;
  virtual void SetCondition(BString field, Operator op, bool value) = 0;
  virtual void SetCondition(BString field, Operator op, long value) = 0;
  virtual void SetCondition(BString field, Operator op, boost::gregorian::date value) = 0;
  virtual void SetCondition(BString field, Operator op, BString value) = 0;
  // Combines what this condition holds with `other` under `op`; null leaves it as it is.
  virtual void Join(BooleanOperator op, boost::shared_ptr<IWhereCondition> other) = 0;
};

// A field of the database's own vocabulary and a direction; databases read
// both members directly.
class ISortBy {
 public:
  virtual ~ISortBy() = default;
  virtual void SORTBY(BString field, SortDirection direction) {
    m_Field = std::move(field);
    m_Direction = direction;
  }

  BString m_Field;
  SortDirection m_Direction = Ascending;
};

// The result of a query: a collection scripts and list generators read and
// watch, counted like every collection. QueryOutDated tells holders that the
// result no longer reflects the store.
template <class T>
class IQueryResult : public ICollection<T> {
 public:
  calvane::event<void()> QueryOutDated;
  calvane::event<void()>& GetQueryOutDated() { return QueryOutDated; }
};

template <class T>
using QueryResultPtr = boost::intrusive_ptr<IQueryResult<T>>;

// Select with a null condition lists every record, with a null sort in the
// store's own order. Records stay owned by the caller; the database reads
// them and may bind them to the store.
template <class T>
class IDatabase {
 public:
  virtual ~IDatabase() = default;
  virtual QueryResultPtr<T> Select(IWhereCondition* condition, ISortBy* sort) = 0;
  virtual DatabaseOperationResult Insert(T* record) = 0;
  virtual DatabaseOperationResult Delete(T* record) = 0;
  virtual DatabaseOperationResult Update(T* record) = 0;
};

}  // namespace Lumvik::database
