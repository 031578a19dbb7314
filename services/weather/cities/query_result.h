// The results of city queries: counted, script-visible collections of City
// that hold only row ids and read each City when it is first asked for.
//
//  - QueryResult: whole cities (name, country, code, state) from the cities table.
//  - CountryQueryResult: items carrying only `country`, read from the
//    countries table or from the cities table.
//
// Each keeps the shared connection alive and caches one City per index, so
// an index always gives the same object while the result lives, and shares
// it (ShareItem) with scripts, which may keep it after the result is gone;
// the row is read with one prepared statement, bound by id. GetItem and
// ShareItem throw instead of answering null: "Index out of bounds." (std::out_of_range) for an index
// outside the ids, "Invalid ID." when the id has no row, and
// sqlite3x::database_error for SQLite failures. The change events are never
// fired. UI thread (the count may go on any thread, see collection.h).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/collections/collection.h"
#include "services/weather/cities/city.h"
#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/connection.h"
#include "services/weather/sqlite3x/reader.h"

namespace Lumvik::Services::cities {

using CityIds = std::vector<std::int64_t>;

class LazyCityResult : public ICollection<City> {
 public:
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_ids->size()); }
  City* GetItem(std::int32_t index) override { return ShareItem(index).get(); }
  std::shared_ptr<City> ShareItem(std::int32_t index) override;

 protected:
  // A null connection or id list throws "Precondition failure.". `itemSql`
  // reads the row of one id, bound as parameter 1.
  LazyCityResult(std::shared_ptr<sqlite3x::connection> connection, std::shared_ptr<const CityIds> ids,
                 const char16_t* itemSql);
  // Fills a new City from the row the item statement found for `id`.
  virtual void ReadCity(const sqlite3x::reader& row, std::int64_t id, City& city) const = 0;

 private:
  std::shared_ptr<sqlite3x::connection> m_connection;
  std::shared_ptr<const CityIds> m_ids;
  const char16_t* m_itemSql;
  std::unique_ptr<sqlite3x::command> m_itemQuery;  // prepared on first use
  std::unordered_map<std::int32_t, std::shared_ptr<City>> m_cache{100};
};

class QueryResult final : public LazyCityResult {
 public:
  QueryResult(std::shared_ptr<sqlite3x::connection> connection, std::shared_ptr<const CityIds> ids);

 private:
  void ReadCity(const sqlite3x::reader& row, std::int64_t id, City& city) const override;
};

class CountryQueryResult final : public LazyCityResult {
 public:
  // With `fromCountries` the ids are rows of the countries table, else of the cities table.
  CountryQueryResult(std::shared_ptr<sqlite3x::connection> connection, std::shared_ptr<const CityIds> ids,
                     bool fromCountries);

 private:
  void ReadCity(const sqlite3x::reader& row, std::int64_t id, City& city) const override;
};

}  // namespace Lumvik::Services::cities
