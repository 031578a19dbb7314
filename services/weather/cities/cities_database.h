// Lumvik::Services::CitiesDatabase: the read-only database of the cities the
// weather pages can show, over the shared connection (shared_connection.h).
//
// OpenDatabase opens "qor\databases\cities.db" next to the program, read-only
// (a missing file throws "unable to open database" and is not created),
// registers the locale-aware SQL (locale_sql.h) and warms the file up; the
// shell does it once at start-up and every object shares the connection.
//
// Select turns a condition chain, a sort field and a limit into
// "SELECT id FROM cities[ WHERE ...][ ORDER BY ...][ LIMIT ...]": condition
// values are bound in chain order, field names come only from the cities
// columns and the limit only from digits (query_parts.h). The searches bind
// every text they are given.
//
// Each object keeps its own letter indexes (26 entries, "A" to "Z": where in
// its last searched list the first name of that letter stands) and the focus
// index (the position of the country named by the setting "Weather_Focus" in
// its last country list, -1 when none). The registry value
// "Weather_DisableRandomAccess" switches the letter indexes off. A file
// without a countries table lists each country by the highest id of its
// cities, so lists and indexes agree on one row per country.
//
// Errors are std::runtime_error with the texts below, sqlite3x::database_error
// from SQLite, and "database is not open" before the file is opened. UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "services/database/operation_result.h"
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

  // The file's location relative to the program's folder.
  static constexpr const char16_t* kRelativePath = u"qor\\databases\\cities.db";
  static constexpr std::int32_t kLetterCount = 26;

  // Reads "Weather_DisableRandomAccess" (HKCU "Software\Qor\Lumvik").
  CitiesDatabase();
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
  // The file is read-only: both answer InvalidOperation and change nothing.
  virtual database::DatabaseOperationResult Insert(City* city);
  virtual database::DatabaseOperationResult Update(City* city);

  // Opens the shared connection (replacing an earlier one) and runs the
  // country list and an empty city search once on this object.
  void OpenDatabase();

  // Cities of `country` whose name without diacritics or whose state begins
  // with `text`, in the locale's order of names. A non-empty country rebuilds
  // the city letter index.
  boost::intrusive_ptr<QueryResult> SearchCitiesInCountry(const BString& text, const BString& country);
  // One item per country whose name begins with `text`.
  boost::intrusive_ptr<CountryQueryResult> SearchCountries(const BString& text);
  // Every country; sets the focus index and builds the country letter index once.
  boost::intrusive_ptr<CountryQueryResult> GetCountryList();
  // The city with that weather code, or a City with empty texts. An empty
  // code throws "Precondition failure.".
  City GetCityFromCode(const BString& accuweatherCode);

  // Entry `letter` (0 for "A" .. 25 for "Z"), or 0 outside or when switched off.
  std::int32_t GetCountryLetterIndex(std::int32_t letter) const { return Entry(m_countryLetters, letter); }
  std::int32_t GetCityLetterIndex(std::int32_t letter) const { return Entry(m_cityLetters, letter); }
  std::int32_t GetFocusIndex() const { return m_focusIndex; }

 private:
  using LetterIndex = std::vector<std::int32_t>;

  static std::int32_t Entry(const LetterIndex& index, std::int32_t letter);
  void FindFocus(const cities::CityIds& ids);
  void BuildCityLetters(const BString& country, const cities::CityIds& ids);
  void BuildCountryLetters(const cities::CityIds& ids);

  LetterIndex m_countryLetters;
  LetterIndex m_cityLetters;
  std::int32_t m_focusIndex = -1;
  bool m_randomAccessDisabled = false;
};

}  // namespace Lumvik::Services
