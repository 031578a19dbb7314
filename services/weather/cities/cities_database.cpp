/*
 * Turns a condition chain, a sort field and a limit into one SQL query for city ids and runs it.
 * The helpers append WHERE, ORDER BY and LIMIT in the order SQL demands and throw on a part they
 * refuse, before the database is touched. Select then binds the condition values, reads the ids
 * and hands them to the result with a share of the connection.
 */
#include "services/weather/cities/cities_database.h"

#include <memory>
#include <stdexcept>

#include "foundation/log/debug_printf.h"
#include "services/weather/cities/shared_connection.h"
#include "services/weather/sqlite3x/database_error.h"
#include "services/weather/sqlite3x/reader.h"

namespace Lumvik::Services {

namespace {

const char16_t* OperatorText(std::int32_t op) {
  switch (op) {
    case database::Equals: return u"==";
    case database::DoesNotEqual: return u"!=";
    case database::Like: return u"LIKE";
    case database::LT: return u"<";
    case database::GT: return u">";
    case database::LTE: return u"<=";
    case database::GTE: return u">=";
    default: throw std::runtime_error("Invalid operator.");
  }
}

// Writes one placeholder per link. There are no parentheses, so SQL's own precedence applies: a OR
// b AND c means a OR (b AND c).
void AppendWhere(BString& sql, const cities::WhereCondition& first) {
  sql += u" WHERE ";
  for (const cities::WhereCondition* link = &first; link; link = link->GetNext()) {
    sql += link->GetField();
    sql += u' ';
    sql += OperatorText(link->GetOperator());
    sql += u" ?";
    if (link->GetNext()) sql += link->JoinsWithAnd() ? u" AND " : u" OR ";
  }
}

void AppendSort(BString& sql, const cities::SortBy& sort) {
  const BString& field = sort.GetField();
  if (field == u"sortOrder") throw std::runtime_error("Sort order should not be sortOrder");
  // A column name cannot be bound as a parameter and goes into the SQL as text, so it must first
  // be a known city field.
  if (!cities::IsCityField(field)) throw std::runtime_error("Invalid parameter");
  sql += u" ORDER BY ";
  sql += field;
}

void AppendLimit(BString& sql, const cities::Limit& limit, bool sorted) {
  const BString count = limit.GetLimit();
  // This test runs before the one for an empty count, so an unset limit without a sort also
  // throws. A limit of 1 may go unsorted, which GetCityFromCode relies on.
  if (!sorted && !(count == u"1")) {
    throw std::runtime_error("Don't use a limit without setting a sort order.. it causes undefined results.");
  }
  // Digits only (Limit refuses anything else); an unset limit is no limit.
  if (count.length() == 0) return;
  sql += u" LIMIT ";
  sql += count;
}

}  // namespace

boost::intrusive_ptr<CitiesDatabase::QueryResult> CitiesDatabase::Select(const WhereCondition* condition,
                                                                         const SortBy* sort, const Limit* limit) {
  BString sql(u"SELECT id FROM cities");
  if (condition) AppendWhere(sql, *condition);
  if (sort) AppendSort(sql, *sort);
  if (limit) AppendLimit(sql, *limit, sort != nullptr);

  DebugPrintf(u"%s", sql);
  std::shared_ptr<sqlite3x::connection> connection = cities::SharedConnection();
  if (!connection) throw sqlite3x::database_error("database is not open");
  sqlite3x::command query(*connection, sql);
  int parameter = 1;
  // SQLite numbers parameters from 1. This loop must walk the chain just as AppendWhere does, or
  // values would land on the wrong fields.
  for (const WhereCondition* link = condition; link; link = link->GetNext()) query.bind(parameter++, link->GetValue());

  auto ids = std::make_shared<cities::CityIds>();
  sqlite3x::reader rows(query);
  while (rows.read()) ids->push_back(rows.get_int64(0));
  rows.close();
  return new QueryResult(std::move(connection), std::move(ids));
}

}  // namespace Lumvik::Services
