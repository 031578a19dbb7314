// The searches, the letter indexes and the opening of CitiesDatabase.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>

#include "foundation/registry/registry_key.h"
#include "foundation/url/url.h"
#include "platform/device/device_path.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/locale_sql.h"
#include "services/weather/cities/shared_connection.h"
#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/database_error.h"
#include "services/weather/sqlite3x/reader.h"

namespace Lumvik::Services {

namespace {

constexpr const char16_t* kSettingsKey = u"Software\\Qor\\Lumvik";

// Callers keep the returned share while they query, so the connection they use stays alive even if
// OpenDatabase replaces the shared one.
std::shared_ptr<sqlite3x::connection> OpenConnection() {
  std::shared_ptr<sqlite3x::connection> connection = cities::SharedConnection();
  if (!connection) throw sqlite3x::database_error("database is not open");
  return connection;
}

// The ids the query gives, its texts bound from parameter 1 on.
std::shared_ptr<cities::CityIds> ReadIds(sqlite3x::connection& connection, const char16_t* sql,
                                         std::initializer_list<BString> values) {
  sqlite3x::command query(connection, sql);
  int parameter = 1;
  for (const BString& value : values) query.bind(parameter++, value);
  auto ids = std::make_shared<cities::CityIds>();
  sqlite3x::reader rows(query);
  while (rows.read()) ids->push_back(rows.get_int64(0));
  return ids;
}

// Makes a LIKE pattern for "begins with": "Par" becomes "Par%". Empty text becomes "%", which
// matches any text.
BString Prefix(const BString& text) {
  BString pattern(text);
  pattern += u'%';
  return pattern;
}

std::filesystem::path DatabaseFile() {
  const calvane::URL location =
      calvane::URL::MakeAbsolute(calvane::URL::GetCurrentModuleUrl(), calvane::URL(CitiesDatabase::kRelativePath));
  const auto file = device::MapPath(location.ToString().view());
  // Only a regular file: SQLite's open of a FIFO would wait for a writer on the UI thread.
  std::error_code error;
  // The overload with an error code returns false for a missing path instead of throwing a
  // filesystem error, so callers see only the database error.
  if (!file || !std::filesystem::is_regular_file(*file, error))
    throw sqlite3x::database_error("unable to open database");
  return *file;
}

// The 26 entries of a letter index: for each letter the position in `ids`
// (searched from the end) of the row `firstOfLetter` finds for the pattern
// "<letter>%"; a letter without a row, or whose row is not listed, repeats
// the entry before it (0 for "A").
template <class FirstOfLetter>
std::vector<std::int32_t> BuildLetterIndex(const cities::CityIds& ids, FirstOfLetter firstOfLetter) {
  std::vector<std::int32_t> index;
  index.reserve(CitiesDatabase::kLetterCount);
  // Carries the last position found on to letters without one. If A is found at 0, B at 12 and C
  // has no row, the entries are 0, 12, 12.
  std::int32_t previous = 0;
  for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
    const char16_t pattern[] = {letter, u'%', 0};
    const calvane::optional<std::int64_t> id = firstOfLetter(BString(pattern));
    if (id.engaged) {
      const auto found = std::find(ids.rbegin(), ids.rend(), id.value);
      // Turns the reverse iterator into a position from the front. In a list of 10, a match on the
      // last id has distance 10 from rend, which gives 9.
      if (found != ids.rend()) previous = static_cast<std::int32_t>(ids.rend() - found - 1);
    }
    index.push_back(previous);
  }
  return index;
}

}  // namespace

CitiesDatabase::CitiesDatabase() {
  RegistryKey settings(winreg::HKEY_CURRENT_USER, kSettingsKey);
  // Starts at 0 so that a missing value leaves the letter indexes on; any other number switches
  // them off.
  std::uint32_t disabled = 0;
  if (settings.ValueExists(u"Weather_DisableRandomAccess")) settings.GetDWORD(u"Weather_DisableRandomAccess", disabled);
  m_randomAccessDisabled = disabled != 0;
}

database::DatabaseOperationResult CitiesDatabase::Insert(City*) { return database::InvalidOperation; }

database::DatabaseOperationResult CitiesDatabase::Update(City*) { return database::InvalidOperation; }

// Prepares the new connection completely before sharing it, so an error in opening or registering
// leaves the earlier shared connection in place. The function and the collation must be registered
// before the two calls at the end, whose SQL uses them.
void CitiesDatabase::OpenDatabase() {
  auto connection = std::make_shared<sqlite3x::connection>();
  connection->open_readonly(DatabaseFile());
  cities::RegisterStripDiacritics(*connection);
  sqlite3x::command countTables(*connection,
                                u"select count(*) from sqlite_master where type in ('table', 'view') and name = "
                                u"'countries'");
  const calvane::optional<std::int64_t> count = countTables.execute_int64();
  cities::RegisterSortCollation(*connection);
  // The count is 1 when the file has a table or view named countries. The flag stored with the
  // connection then picks the SQL for the country list, the focus and the country letters.
  cities::SetSharedConnection(std::move(connection), count.engaged && count.value == 1);

  // Both results are dropped. The first call still leaves this object with its focus index and
  // country letters; the second has an empty country and so builds no city letters.
  GetCountryList();
  SearchCitiesInCountry(BString(), BString());
}

boost::intrusive_ptr<CitiesDatabase::QueryResult> CitiesDatabase::SearchCitiesInCountry(const BString& text,
                                                                                        const BString& country) {
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  const BString pattern = Prefix(text);
  // The texts follow the order of the placeholders. The same pattern is bound twice, once for the
  // city name and once for the state.
  auto ids = ReadIds(*connection,
                     u"SELECT id FROM cities WHERE country = ? AND (stripdiacritics(cityName) LIKE ? OR state LIKE ?) "
                     u"order by cityName collate sort;",
                     {country, pattern, pattern});
  // The index holds positions in this very list, so it is rebuilt for each search within a
  // country. It must run before the ids are moved into the result.
  if (!m_randomAccessDisabled && country.length() > 0) BuildCityLetters(country, *ids);
  return new QueryResult(std::move(connection), std::move(ids));
}

boost::intrusive_ptr<CitiesDatabase::CountryQueryResult> CitiesDatabase::SearchCountries(const BString& text) {
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  // Grouping by country leaves one row for each, and the highest id stands for it. The false below
  // tells the result that these ids are not from the countries table.
  auto ids = ReadIds(*connection, u"SELECT MAX(id) FROM cities WHERE country LIKE ? GROUP BY country;", {Prefix(text)});
  return new CountryQueryResult(std::move(connection), std::move(ids), false);
}

boost::intrusive_ptr<CitiesDatabase::CountryQueryResult> CitiesDatabase::GetCountryList() {
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  const bool fromCountries = cities::HasCountriesTable();
  auto ids = ReadIds(*connection,
                     fromCountries ? u"SELECT id FROM countries;"
                                   : u"SELECT MAX(id) FROM cities GROUP BY country order by country collate sort;",
                     {});
  // Both steps read the ids, so they come before the move into the result.
  FindFocus(*ids);
  // An index that has been built always has 26 entries, so an empty one means it has not been
  // built yet.
  if (!m_randomAccessDisabled && m_countryLetters.empty()) BuildCountryLetters(*ids);
  return new CountryQueryResult(std::move(connection), std::move(ids), fromCountries);
}

// Runs through the general Select with one condition and a limit of 1, the only limit allowed
// without a sort. The city is returned as a copy, so it does not depend on the query result, which
// is released on return.
CitiesDatabase::City CitiesDatabase::GetCityFromCode(const BString& accuweatherCode) {
  WhereCondition condition;
  condition.SetCondition(u"accuweatherCode", database::Equals, accuweatherCode);
  Limit one;
  one.SetLimit(u"1");
  const boost::intrusive_ptr<QueryResult> found = Select(&condition, nullptr, &one);
  if (found->GetCount() != 1) return City();
  return *found->GetItem(0);
}

std::int32_t CitiesDatabase::Entry(const LetterIndex& index, std::int32_t letter) {
  // The test for a negative letter comes before the cast, which would turn it into a huge number.
  // An index not yet built has size 0, so every letter gives 0.
  if (letter < 0 || static_cast<std::size_t>(letter) >= index.size()) return 0;
  return index[static_cast<std::size_t>(letter)];
}

void CitiesDatabase::FindFocus(const cities::CityIds& ids) {
  RegistryKey settings(winreg::HKEY_CURRENT_USER, kSettingsKey);
  BString focus;
  if (!settings.GetString(u"Weather_Focus", focus) || focus.length() == 0) return;
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  // Taking the highest id matches the MAX(id) that GetCountryList uses without a countries table.
  // If a country's cities have the ids 4, 9 and 17, the list holds 17 and this query finds 17 too;
  // another id would not be found in the list.
  sqlite3x::command query(*connection, cities::HasCountriesTable()
                                           ? u"SELECT id FROM countries WHERE country = ? ORDER BY id DESC LIMIT 1;"
                                           : u"SELECT id FROM cities WHERE country = ? ORDER BY id DESC LIMIT 1;");
  query.bind(1, focus);
  const calvane::optional<std::int64_t> id = query.execute_int64();
  if (!id.engaged) return;
  const auto found = std::find(ids.begin(), ids.end(), id.value);
  if (found != ids.end()) m_focusIndex = static_cast<std::int32_t>(found - ids.begin());
}

// Prepares the query once and runs it for each letter with new bindings. The names searched are
// those of the whole country, while positions come from ids, which may be narrowed by the search
// text.
void CitiesDatabase::BuildCityLetters(const BString& country, const cities::CityIds& ids) {
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  sqlite3x::command first(*connection,
                          u"SELECT id FROM cities WHERE country = ? AND cityName LIKE ? ORDER BY cityName LIMIT 1;");
  // The member is assigned only after all letters are done, so an exception from a query leaves
  // the old index whole.
  m_cityLetters = BuildLetterIndex(ids, [&](const BString& pattern) {
    first.bind(1, country);
    first.bind(2, pattern);
    return first.execute_int64();
  });
}

void CitiesDatabase::BuildCountryLetters(const cities::CityIds& ids) {
  std::shared_ptr<sqlite3x::connection> connection = OpenConnection();
  // Without a countries table, the grouped query picks the first matching country by name and
  // gives its highest id, the same id that stands for it in the country list. The position lookup
  // depends on that match.
  sqlite3x::command first(*connection,
                          cities::HasCountriesTable()
                              ? u"SELECT id FROM countries WHERE country LIKE ? LIMIT 1;"
                              : u"SELECT MAX(id) FROM cities WHERE country LIKE ? GROUP BY country ORDER BY country "
                                u"LIMIT 1;");
  m_countryLetters = BuildLetterIndex(ids, [&](const BString& pattern) {
    first.bind(1, pattern);
    return first.execute_int64();
  });
}

}  // namespace Lumvik::Services
