// The pieces of a city query: a chain of conditions, a sort field and a limit
// (Lumvik::Services::CitiesDatabase::WhereCondition, SortBy and Limit).
//
// Only column names of the cities table may become field names and only a
// whole number may become a limit: those two are written into the SQL text,
// while condition values are always bound. Conditions are joined by shared
// links, And or Or (at most one of them); a join that would make the chain
// loop back to a condition is refused. Plain objects owned by whoever built
// them; UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/date_time/gregorian/greg_date.hpp>

#include "foundation/string/bstring.h"
#include "services/database/operator.h"

namespace Lumvik::Services::cities {

// Whether `field` names a column of the cities table (without regard to case).
bool IsCityField(const BString& field);

class WhereCondition {
 public:
  WhereCondition() = default;
  WhereCondition(const WhereCondition&) = delete;
  WhereCondition& operator=(const WhereCondition&) = delete;
  virtual ~WhereCondition() = default;

  // Bool and date values throw "Invalid condition value type". A field that
  // is empty or no city column, or an empty value, throws "Precondition failure.".
  virtual void SetCondition(const BString& field, std::int32_t op, bool value);
  virtual void SetCondition(const BString& field, std::int32_t op, long value);  // set as decimal text
  virtual void SetCondition(const BString& field, std::int32_t op, const boost::gregorian::date& value);
  virtual void SetCondition(const BString& field, std::int32_t op, const BString& value);
  // Links `next` (null ends the chain here) after this condition and clears
  // the other link. A chain that leads back here throws "Precondition failure.".
  virtual void And(std::shared_ptr<WhereCondition> next);
  virtual void Or(std::shared_ptr<WhereCondition> next);

  const BString& GetField() const { return m_field; }
  std::int32_t GetOperator() const { return m_operator; }
  const BString& GetValue() const { return m_value; }
  // The linked condition and whether it is joined by And; null at the end.
  const WhereCondition* GetNext() const { return m_and ? m_and.get() : m_or.get(); }
  bool JoinsWithAnd() const { return m_and != nullptr; }

 private:
  void CheckJoinable(const std::shared_ptr<WhereCondition>& next) const;

  BString m_field;
  std::int32_t m_operator = database::Equals;
  BString m_value;
  std::shared_ptr<WhereCondition> m_and;
  std::shared_ptr<WhereCondition> m_or;
};

class SortBy {
 public:
  // Empty throws "Invalid parameter"; "cityName" throws "Don't sort by
  // cityName, sort by id (due to localization).".
  void SetField(const BString& field);
  const BString& GetField() const { return m_field; }

 private:
  BString m_field;
};

class Limit {
 public:
  // Only a whole number of decimal digits (at most nine) is taken; anything
  // else, the empty text included, throws "Invalid parameter".
  void SetLimit(const BString& count);
  BString GetLimit() const { return m_count; }

 private:
  BString m_count;
};

}  // namespace Lumvik::Services::cities
