// Lumvik::Services::CitiesDatabase: the read-only database of the cities the
// weather pages can show, over the shared connection (shared_connection.h).
//
// Select turns a condition chain, a sort field and a limit into
// "SELECT id FROM cities[ WHERE ...][ ORDER BY ...][ LIMIT ...]": condition
// values are bound in chain order, field names come only from the cities
// columns and the limit only from digits (query_parts.h). Its errors are
// std::runtime_error with the texts below, sqlite3x::database_error from
// SQLite, and "database is not open" before the file is opened. UI thread.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "services/weather/cities/city.h"
#include "services/weather/cities/query_parts.h"
#include "services/weather/cities/query_result.h"

namespace Lumvik::Services {

class CitiesDatabase {
 public:
  using City = cities::City;
  using WhereCondition = cities::WhereCondition;
  using SortBy = cities::SortBy;
  using Limit = cities::Limit;
  using QueryResult = cities::QueryResult;
  using CountryQueryResult = cities::CountryQueryResult;

  CitiesDatabase() = default;
  CitiesDatabase(const CitiesDatabase&) = delete;
  CitiesDatabase& operator=(const CitiesDatabase&) = delete;
  virtual ~CitiesDatabase() = default;

  // Each argument may be null. Throws "Invalid operator." for an operator
  // outside Equals..GTE, "Sort order should not be sortOrder", "Invalid
  // parameter" for a sort field that is no city column, and "Don't use a
  // limit without setting a sort order.. it causes undefined results." for a
  // limit other than "1" without a sort.
  virtual boost::intrusive_ptr<QueryResult> Select(const WhereCondition* condition, const SortBy* sort,
                                                   const Limit* limit);
};

}  // namespace Lumvik::Services
