/*
 * Checks how conditions, sort orders and limits become SQL, how results then load cities by id,
 * and how the stripdiacritics function and the sort collation behave inside SQLite. SetUp builds a
 * small file, registers both extensions on its connection and makes that connection the shared
 * one, which the database member then queries without opening anything itself. Select yields ids,
 * and the result object turns an id into a city when an index is asked for. TearDown has to
 * release the shared connection again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug/debug_output.h"
#include "platform/text/utf.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/locale_sql.h"
#include "services/weather/cities/shared_connection.h"
#include "services/weather/sqlite3x/command.h"
#include "services/weather/sqlite3x/reader.h"
#include "tests/support/device_root.h"

namespace {

using Lumvik::Services::CitiesDatabase;
using Lumvik::Services::cities::CityIds;
using Lumvik::Services::cities::CountryQueryResult;
using Lumvik::Services::cities::QueryResult;
namespace database = Lumvik::database;

// This is 4294967303. The table also holds a city with id 7, so an id cut to 32 bits would quietly
// load the wrong city instead of failing.
constexpr std::int64_t kBigId = (std::int64_t{1} << 32) + 7;  // "%i" once made this 7

// A small cities file: accented names, an apostrophe in a country, a quote
// in a name, and ids beyond 32 bits.
class CitiesTest : public lumvik_test::DeviceRootTest {
 protected:
  void SetUp() override {
    lumvik_test::DeviceRootTest::SetUp();
    auto connection = std::make_shared<sqlite3x::connection>();
    connection->open(File("cities.db").c_str());
    connection->execute(
        u"create table cities(id INTEGER, cityName TEXT, state TEXT, country TEXT, accuweatherCode TEXT,"
        u" latitude TEXT, longitude TEXT);");
    // The doubled apostrophe is SQL quoting for a single one, so the stored country is Côte
    // d'Ivoire.
    connection->execute(
        u"insert into cities values"
        u" (1, 'Zürich', 'ZH', 'Switzerland', 'CH001', '', ''),"
        u" (2, 'Zug', 'ZG', 'Switzerland', 'CH002', '', ''),"
        u" (3, 'Bern', 'BE', 'Switzerland', 'CH003', '', ''),"
        u" (4, 'Abidjan', 'AB', 'Côte d''Ivoire', 'CI001', '', ''),"
        u" (5, 'Épinal', 'GE', 'France', 'FR001', '', ''),"
        u" (6, 'aachen', 'NW', 'Germany', 'DE001', '', ''),"
        u" (7, 'Seven', 'S', 'Nowhere', 'XX007', '', ''),"
        u" (4294967303, 'Big \"Quote\" Town', 'BQ', 'Nowhere', 'XX999', '', '');");
    connection->execute(u"create table countries(id INTEGER, country TEXT);");
    // These ids do not occur in the cities table, so a lookup in the wrong table finds no row
    // rather than a plausible one.
    connection->execute(u"insert into countries values (10, 'Switzerland'), (11, 'France');");
    // SQLite keeps functions and collations per connection, so they must be registered on this
    // very connection before a query names them.
    Lumvik::Services::cities::RegisterStripDiacritics(*connection);
    Lumvik::Services::cities::RegisterSortCollation(*connection);
    // The flag has to agree with the countries table created above.
    Lumvik::Services::cities::SetSharedConnection(connection, true);
    // A plain pointer that owns nothing: the local shared_ptr ends with SetUp, and the shared
    // connection keeps the object alive until TearDown clears it.
    connection_ = connection.get();
  }
  void TearDown() override {
    Lumvik::Services::cities::SetSharedConnection(nullptr, false);
    lumvik_test::DeviceRootTest::TearDown();
  }

  std::vector<std::int64_t> Ids(const boost::intrusive_ptr<QueryResult>& result) {
    std::vector<std::int64_t> ids;
    for (std::int32_t i = 0; i < result->GetCount(); ++i) ids.push_back(result->GetItem(i)->id);
    return ids;
  }
  // Returns the first column of the first row and ignores further rows. The marker for no row
  // keeps a query that matched nothing apart from one that returned empty text.
  std::string Text(const char16_t* sql) {
    sqlite3x::command query(*connection_, sql);
    sqlite3x::reader row(query);
    if (!row.read()) return "<no row>";
    return text::Utf16ToUtf8(row.get_string16(0).view());
  }

  CitiesDatabase database_;
  sqlite3x::connection* connection_ = nullptr;
  debugout::DebugOutputCapture debug_;  // Select traces its SQL
};

// Errors from SetCondition pass through, which lets the refusal cases below call this helper
// directly.
std::shared_ptr<CitiesDatabase::WhereCondition> Condition(const char16_t* field, database::Operator op,
                                                          const char16_t* value) {
  auto condition = std::make_shared<CitiesDatabase::WhereCondition>();
  condition->SetCondition(BString(field), op, BString(value));
  return condition;
}

// An action that does not throw gives "nothing", so a refusal that fails to happen shows up as a
// text mismatch in the table of cases.
std::string Thrown(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "nothing";
}

TEST_F(CitiesTest, SelectBuildsTheQueryFromItsParts) {
  CitiesDatabase::SortBy byId;
  byId.SetField(u"id");
  CitiesDatabase::SortBy byCountry;
  byCountry.SetField(u"country");
  CitiesDatabase::Limit two;
  two.SetLimit(u"2");
  CitiesDatabase::Limit one;
  one.SetLimit(u"1");

  // Or and And extend the condition they are called on, so the first one stands for the whole
  // chain. Here Z% finds Zürich and Zug, and France adds Épinal: ids 1, 2 and 5.
  auto zOrFrance = Condition(u"cityName", database::Like, u"Z%");
  zOrFrance->Or(Condition(u"country", database::Equals, u"France"));
  auto swissNotZug = Condition(u"country", database::Equals, u"Switzerland");
  swissNotZug->And(Condition(u"cityName", database::DoesNotEqual, u"Zug"));
  auto numeric = std::make_shared<CitiesDatabase::WhereCondition>();
  // The long argument selects the integer form of the value. Ids from 5 upward are 5, 6, 7 and the
  // big one, and the limit of 2 leaves 5 and 6.
  numeric->SetCondition(BString(u"id"), database::GTE, 5L);
  const auto apostrophe = Condition(u"country", database::Equals, u"Côte d'Ivoire");
  const auto quotes = Condition(u"cityName", database::Equals, u"Big \"Quote\" Town");
  // Pasted into the SQL, this text would make the condition true for every row. Bound to the
  // question mark it is just a country name that no city has, so the expected list is empty.
  const auto injection = Condition(u"country", database::Equals, u"x' OR '1'='1");
  // The value is given as text but must compare as a number with the INTEGER column, which leaves
  // ids 1 and 2.
  const auto below3 = Condition(u"id", database::LT, u"3");

  // The expected SQL holds a question mark for each value, while the limit is written into the
  // text. The "quotes" case also shows that a limit of 1 is accepted without a sort order; the
  // refusal test below uses 15 for the opposite.
  const struct {
    const char* what;
    const CitiesDatabase::WhereCondition* condition;
    const CitiesDatabase::SortBy* sort;
    const CitiesDatabase::Limit* limit;
    std::vector<std::int64_t> ids;
    const char* sql;
  } cases[] = {
      {"everything", nullptr, &byId, nullptr, {1, 2, 3, 4, 5, 6, 7, kBigId}, "SELECT id FROM cities ORDER BY id"},
      {"or chain",
       zOrFrance.get(),
       &byId,
       nullptr,
       {1, 2, 5},
       "SELECT id FROM cities WHERE cityName LIKE ? OR country == ? ORDER BY id"},
      {"and chain",
       swissNotZug.get(),
       &byId,
       nullptr,
       {1, 3},
       "SELECT id FROM cities WHERE country == ? AND cityName != ? ORDER BY id"},
      {"integer value", numeric.get(), &byId, &two, {5, 6}, "SELECT id FROM cities WHERE id >= ? ORDER BY id LIMIT 2"},
      {"apostrophe", apostrophe.get(), nullptr, nullptr, {4}, "SELECT id FROM cities WHERE country == ?"},
      {"quotes", quotes.get(), nullptr, &one, {kBigId}, "SELECT id FROM cities WHERE cityName == ? LIMIT 1"},
      {"no injection", injection.get(), nullptr, nullptr, {}, "SELECT id FROM cities WHERE country == ?"},
      {"lower and greater",
       below3.get(),
       &byCountry,
       nullptr,
       {1, 2},
       "SELECT id FROM cities WHERE id < ? ORDER BY country"},
  };
  for (const auto& c : cases) {
    // Without clearing, the trace would still hold the SQL of earlier cases. The exact comparison
    // also means that loading the cities through GetItem may add no trace of its own.
    debug_.Clear();
    EXPECT_EQ(Ids(database_.Select(c.condition, c.sort, c.limit)), c.ids) << c.what;
    EXPECT_EQ(debug_.Text(), std::string(c.sql) + "\r\n") << c.what;
  }
}

TEST_F(CitiesTest, SelectRefusesWhatWouldMakeBadSql) {
  // Set up outside the guarded actions, so SetLimit must accept 15. The refusal comes from Select,
  // which is where the missing sort order is known.
  CitiesDatabase::Limit fifteen;
  fifteen.SetLimit(u"15");
  auto badOperator = std::make_shared<CitiesDatabase::WhereCondition>();
  // SetCondition takes the unknown operator 9 without complaint; it is Select that rejects it
  // while building the query.
  badOperator->SetCondition(BString(u"id"), 9, BString(u"1"));

  const struct {
    const char* what;
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {"operator", [&] { database_.Select(badOperator.get(), nullptr, nullptr); }, "Invalid operator."},
      {"limit without sort", [&] { database_.Select(nullptr, nullptr, &fifteen); },
       "Don't use a limit without setting a sort order.. it causes undefined results."},
      {"sortOrder",
       [&] {
         // Both calls sit inside the action, so the case holds whether the field is refused when
         // it is set or when it is used.
         CitiesDatabase::SortBy sort;
         sort.SetField(u"sortOrder");
         database_.Select(nullptr, &sort, nullptr);
       },
       "Sort order should not be sortOrder"},
      {"sort by a foreign field",
       [&] {
         CitiesDatabase::SortBy sort;
         sort.SetField(u"id; drop table cities");
         database_.Select(nullptr, &sort, nullptr);
       },
       "Invalid parameter"},
      {"sort empty", [] { CitiesDatabase::SortBy().SetField(u""); }, "Invalid parameter"},
      {"sort cityName", [] { CitiesDatabase::SortBy().SetField(u"cityName"); },
       "Don't sort by cityName, sort by id (due to localization)."},
      {"limit empty", [] { CitiesDatabase::Limit().SetLimit(u""); }, "Invalid parameter"},
      {"limit text", [] { CitiesDatabase::Limit().SetLimit(u"1; drop table cities"); }, "Invalid parameter"},
      {"limit negative", [] { CitiesDatabase::Limit().SetLimit(u"-1"); }, "Invalid parameter"},
      {"bool value", [] { CitiesDatabase::WhereCondition().SetCondition(BString(u"id"), 0, true); },
       "Invalid condition value type"},
      {"date value",
       [] { CitiesDatabase::WhereCondition().SetCondition(BString(u"id"), 0, boost::gregorian::date(2020, 1, 1)); },
       "Invalid condition value type"},
      {"empty field", [] { Condition(u"", database::Equals, u"x"); }, "Precondition failure."},
      {"empty value", [] { Condition(u"country", database::Equals, u""); }, "Precondition failure."},
      {"foreign field", [] { Condition(u"1=1 OR country", database::Equals, u"x"); }, "Precondition failure."},
      {"joined to itself",
       [] {
         // After the first join a leads to b. Joining a to b would close a ring, and a walk along
         // the chain would never reach its end.
         auto a = Condition(u"id", database::Equals, u"1");
         auto b = Condition(u"id", database::Equals, u"2");
         a->And(b);
         b->Or(a);
       },
       "Precondition failure."},
  };
  for (const auto& c : cases) EXPECT_EQ(Thrown(c.action), c.message) << c.what;
}

TEST_F(CitiesTest, ResultsReadEachCityOnceAndByItsFullId) {
  // The temporary condition is gone after this statement, and the result must still be able to
  // load its cities.
  const auto result = database_.Select(Condition(u"country", database::Equals, u"Nowhere").get(), nullptr, nullptr);
  ASSERT_EQ(result->GetCount(), 2);
  // Index 1 holds the big id and index 0 holds 7. Cut to 32 bits, both would load Seven, so the
  // checks below would fail.
  CitiesDatabase::City* big = result->GetItem(1);
  EXPECT_EQ(big->id, kBigId);
  EXPECT_TRUE(big->cityName == u"Big \"Quote\" Town");
  EXPECT_TRUE(big->accuweatherCode == u"XX999");
  EXPECT_TRUE(big->state == u"BQ");
  EXPECT_TRUE(big->country == u"Nowhere");
  // Comparing the pointers shows that the second call returns the same object instead of reading
  // the row again.
  EXPECT_EQ(result->GetItem(1), big) << "cached per index";
  EXPECT_TRUE(result->GetItem(0)->cityName == u"Seven");

  EXPECT_EQ(Thrown([&] { result->GetItem(2); }), "Index out of bounds.");
  EXPECT_EQ(Thrown([&] { result->GetItem(-1); }), "Index out of bounds.");
  // Building a result with an id that has no row succeeds, because the row is looked up when the
  // item is requested; the error appears there. A null connection, in contrast, is refused by the
  // constructor.
  auto missing = boost::intrusive_ptr<QueryResult>(
      new QueryResult(Lumvik::Services::cities::SharedConnection(), std::make_shared<CityIds>(CityIds{999})));
  EXPECT_EQ(Thrown([&] { missing->GetItem(0); }), "Invalid ID.");
  EXPECT_EQ(Thrown([] { QueryResult(nullptr, std::make_shared<CityIds>()); }), "Precondition failure.");
}

TEST_F(CitiesTest, CountryResultsReadOnlyTheCountry) {
  // Deliberately not in ascending order: index 0 must be id 11, France, so the result keeps the
  // order it was given.
  const auto ids = std::make_shared<CityIds>(CityIds{11, 10});
  boost::intrusive_ptr<CountryQueryResult> countries(
      new CountryQueryResult(Lumvik::Services::cities::SharedConnection(), ids, true));
  EXPECT_TRUE(countries->GetItem(0)->country == u"France");
  EXPECT_EQ(countries->GetItem(0)->cityName.length(), 0);
  // With false the ids refer to the cities table, where 4 is Abidjan, and the country is taken
  // from that row.
  boost::intrusive_ptr<CountryQueryResult> fromCities(new CountryQueryResult(
      Lumvik::Services::cities::SharedConnection(), std::make_shared<CityIds>(CityIds{4}), false));
  EXPECT_TRUE(fromCities->GetItem(0)->country == u"Côte d'Ivoire");
}

TEST_F(CitiesTest, StripDiacriticsMatchesAccentedNames) {
  // Letters with a separable accent lose it, while Æ, ø, ß and Hangul come back unchanged.
  EXPECT_EQ(Text(u"select stripdiacritics('Zürich Épinal Ærø Straße 서울');"), "Zurich Epinal Ærø Straße 서울");
  EXPECT_EQ(Text(u"select id from cities where stripdiacritics(cityName) like 'zur%';"), "1");
  // If the function returned NULL for NULL, the comparison would be NULL as well and not 1.
  EXPECT_EQ(Text(u"select stripdiacritics(NULL) = '';"), "1");
  // The hex of 513 zero bytes is 513 pairs of "00", and replacing each pair gives 513 letters.
  // That is one more than the function handles, and the answer is NULL.
  EXPECT_EQ(Text(u"select stripdiacritics(replace(hex(zeroblob(513)), '00', 'a')) is null;"), "1");
  // Exactly 512 letters still work. In UTF-8 each é takes two bytes, so the limit does not count
  // bytes of that encoding.
  EXPECT_EQ(Text(u"select length(stripdiacritics(replace(hex(zeroblob(512)), '00', 'é')));"), "512");
}

TEST_F(CitiesTest, TheSortCollationOrdersByLocaleNotByUnits) {
  std::vector<std::string> names;
  sqlite3x::command query(*connection_, u"select cityName from cities where id < 7 order by cityName collate sort;");
  sqlite3x::reader rows(query);
  while (rows.read()) names.push_back(text::Utf16ToUtf8(rows.get_string16(0).view()));
  // Plain unit order would give Abidjan, Bern, Zug, Zürich, aachen, Épinal, because lower case and
  // É have higher values than the capitals A to Z.
  EXPECT_THAT(names, ::testing::ElementsAre("aachen", "Abidjan", "Bern", "Épinal", "Zug", "Zürich"));
  EXPECT_EQ(Text(u"select 'abc' = 'ABC' collate sort;"), "0") << "equal only when the units are";
}

}  // namespace
