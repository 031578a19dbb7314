/*
 * Turns row ids into City objects on demand. ShareItem checks the index, answers from the cache if
 * it can, and otherwise binds the id to its statement and lets the subclass copy the columns. A
 * subclass supplies both the SQL and ReadCity, so the column positions read there must follow the
 * order of its SELECT list.
 */
#include "services/weather/cities/query_result.h"

#include <stdexcept>

namespace Lumvik::Services::cities {

namespace {

// Called from the first member initializer, so a null argument throws before the id list is moved
// or anything else is set up.
const std::shared_ptr<sqlite3x::connection>& Checked(const std::shared_ptr<sqlite3x::connection>& connection,
                                                     const std::shared_ptr<const CityIds>& ids) {
  if (!connection || !ids) throw std::runtime_error("Precondition failure.");
  return connection;
}

}  // namespace

LazyCityResult::LazyCityResult(std::shared_ptr<sqlite3x::connection> connection, std::shared_ptr<const CityIds> ids,
                               const char16_t* itemSql)
    : m_connection(Checked(connection, ids)), m_ids(std::move(ids)), m_itemSql(itemSql) {}

std::shared_ptr<City> LazyCityResult::ShareItem(std::int32_t index) {
  // The cast folds both bounds into one comparison: -1 becomes 4294967295, which is past the end
  // of the list.
  if (static_cast<std::uint32_t>(index) >= m_ids->size()) throw std::out_of_range("Index out of bounds.");
  if (const auto cached = m_cache.find(index); cached != m_cache.end()) return cached->second;

  // A result that is only counted never prepares the statement.
  if (!m_itemQuery) m_itemQuery = std::make_unique<sqlite3x::command>(*m_connection, m_itemSql);
  const std::int64_t id = (*m_ids)[static_cast<std::size_t>(index)];
  m_itemQuery->bind(1, id);
  sqlite3x::reader row(*m_itemQuery);
  if (!row.read()) throw std::runtime_error("Invalid ID.");
  auto city = std::make_shared<City>();
  ReadCity(row, id, *city);
  // Cached only after the row was read in full, so a failed read leaves no half-filled City and
  // the next call tries again.
  m_cache.emplace(index, city);
  return city;
}

QueryResult::QueryResult(std::shared_ptr<sqlite3x::connection> connection, std::shared_ptr<const CityIds> ids)
    : LazyCityResult(std::move(connection), std::move(ids),
                     u"SELECT cityName,country,accuweatherCode,state FROM cities WHERE id = ?;") {}

void QueryResult::ReadCity(const sqlite3x::reader& row, std::int64_t id, City& city) const {
  city.id = id;
  city.cityName = row.get_string16(0);
  city.country = row.get_string16(1);
  city.accuweatherCode = row.get_string16(2);
  city.state = row.get_string16(3);
}

CountryQueryResult::CountryQueryResult(std::shared_ptr<sqlite3x::connection> connection,
                                       std::shared_ptr<const CityIds> ids, bool fromCountries)
    : LazyCityResult(std::move(connection), std::move(ids),
                     fromCountries ? u"SELECT country FROM countries WHERE id = ?;"
                                   : u"SELECT country FROM cities WHERE id = ?;") {}

// Leaves city.id untouched, so the item does not tell which row it came from.
void CountryQueryResult::ReadCity(const sqlite3x::reader& row, std::int64_t, City& city) const {
  city.country = row.get_string16(0);
}

}  // namespace Lumvik::Services::cities
