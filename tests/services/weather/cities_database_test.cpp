/*
 * The tests put a cities file and registry settings in place, open a CitiesDatabase and compare
 * its country lists, letter indexes, code lookups and refusals with the small known content. The
 * open connection lives outside the database objects, in state shared across the program, so it
 * has to be cleared when a test ends. Settings outlast a database object too, which is why the
 * order of writing them and creating the object matters.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/registry/registry_key.h"
#include "platform/debug/debug_output.h"
#include "platform/text/utf.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/shared_connection.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/weather_files.h"

namespace {

using Lumvik::Services::CitiesDatabase;
using Lumvik::Services::RegistryKey;

// The cities file next to the program (the default "\Windows\Lumvik.exe").
class CitiesDatabaseTest : public RegistryFixture {
 protected:
  void TearDown() override {
    // The shared connection would otherwise outlive the test and give the next one a connection to
    // this test's file. It is dropped before the base fixture takes down what the file stands on.
    Lumvik::Services::cities::SetSharedConnection(nullptr, false);
    RegistryFixture::TearDown();
  }

  std::filesystem::path File() const { return lumvik_test::CitiesFile(root_); }
  void WriteFile(bool withCountries) { lumvik_test::WriteCitiesFile(root_, withCountries); }
  void SetSetting(const char16_t* name, const char16_t* value) {
    RegistryKey(winreg::HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik").SetString(name, value);
  }

  // Keeps the order of the list, so a comparison with the result checks sorting as well as
  // content.
  static std::vector<std::string> Countries(const boost::intrusive_ptr<CitiesDatabase::CountryQueryResult>& list) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < list->GetCount(); ++i)
      names.push_back(text::Utf16ToUtf8(list->GetItem(i)->country.view()));
    return names;
  }

  debugout::DebugOutputCapture debug_;
};

TEST_F(CitiesDatabaseTest, OpensWithAndWithoutCountriesTableAndFindsTheFocusCountry) {
  struct Case {
    bool withCountries;
    const char16_t* focus;  // null: no setting
    std::int32_t focusIndex;
  };
  // The focus index is a position in the sorted country list France, Switzerland: France gives 0
  // and Switzerland 1. No setting and a name that is not in the list both give -1. The answer must
  // not depend on whether the file has a countries table.
  const Case cases[] = {{true, u"Switzerland", 1}, {false, u"Switzerland", 1}, {true, nullptr, -1},
                        {false, nullptr, -1},      {true, u"Atlantis", -1},    {false, u"Atlantis", -1},
                        {false, u"France", 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.withCountries) + " " + (test.focus ? text::Utf16ToUtf8(test.focus) : "-"));
    WriteFile(test.withCountries);
    if (test.focus) SetSetting(u"Weather_Focus", test.focus);
    CitiesDatabase cities;
    cities.OpenDatabase();
    // This flag is not a member of the database object, so checking it in each round shows that
    // opening refreshes it for the file just written.
    EXPECT_EQ(Lumvik::Services::cities::HasCountriesTable(), test.withCountries);
    EXPECT_EQ(cities.GetFocusIndex(), test.focusIndex);
    EXPECT_EQ(Countries(cities.GetCountryList()), (std::vector<std::string>{"France", "Switzerland"}));
    EXPECT_EQ(Countries(cities.SearchCountries(u"sw")), (std::vector<std::string>{"Switzerland"}));
    // The setting would carry over into the next round: the case with a null focus that follows
    // Switzerland would still find index 1 instead of -1.
    RegistryKey(winreg::HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik").SetString(u"Weather_Focus", u"");
  }
}

TEST_F(CitiesDatabaseTest, LetterIndexesPointAtTheFirstNameOfEachLetter) {
  WriteFile(false);
  CitiesDatabase cities;
  cities.OpenDatabase();
  const auto swiss = cities.SearchCitiesInCountry(u"", u"Switzerland");
  std::vector<std::int64_t> ids;
  for (std::int32_t i = 0; i < swiss->GetCount(); ++i) ids.push_back(swiss->GetItem(i)->id);
  ASSERT_EQ(ids, (std::vector<std::int64_t>{8, 4, 3, 2, 1}));  // Aarau Basel Bern Zug Zürich

  struct Case {
    std::int32_t letter;
    std::int32_t city;
    std::int32_t country;
  };
  // Letters count from A = 0. A letter without names takes the index of the nearest earlier letter
  // that has some: C (2) gives city 1, Basel, and Q (16) still gives 1, while Z (25) gives 3, Zug.
  // Among countries everything up to R stays at France, 0, and S (18) moves to 1. Numbers outside
  // 0 to 25 give 0.
  const Case cases[] = {{0, 0, 0},  {1, 1, 0},  {2, 1, 0},  {5, 1, 0}, {16, 1, 0},
                        {18, 1, 1}, {25, 3, 1}, {-1, 0, 0}, {26, 0, 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.letter);
    EXPECT_EQ(cities.GetCityLetterIndex(test.letter), test.city);
    EXPECT_EQ(cities.GetCountryLetterIndex(test.letter), test.country);
  }

  // An empty country leaves the city index as it was.
  cities.SearchCitiesInCountry(u"", u"");
  EXPECT_EQ(cities.GetCityLetterIndex(25), 3);
  // Accents are stripped from names, not from the text searched for.
  ASSERT_EQ(cities.SearchCitiesInCountry(u"zur", u"Switzerland")->GetCount(), 1);

  // Written before the second object is created, so that object sees it. With the setting on, Z
  // and S both answer 0 where the first object gave 3 and 1.
  RegistryKey(winreg::HKEY_CURRENT_USER, u"Software\\Qor\\Lumvik").SetDWORD(u"Weather_DisableRandomAccess", 1);
  CitiesDatabase switchedOff;
  switchedOff.GetCountryList();
  switchedOff.SearchCitiesInCountry(u"", u"Switzerland");
  EXPECT_EQ(switchedOff.GetCityLetterIndex(25), 0);
  EXPECT_EQ(switchedOff.GetCountryLetterIndex(18), 0);
}

// A FIFO in the file's place would hold the open until a writer came: it fails like a missing file.
TEST_F(CitiesDatabaseTest, AMissingFileOrAFifoFailsAndCreatesNothing) {
  // Uses a fresh object for each attempt. A different message is recorded as a failure but still
  // counts as a failed open; returning false means that nothing was thrown.
  const auto openFails = [] {
    CitiesDatabase cities;
    try {
      cities.OpenDatabase();
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), "unable to open database");
      return true;
    }
    return false;
  };
  EXPECT_TRUE(openFails()) << "opened a missing file";
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_FALSE(std::filesystem::exists(File().parent_path()));

  // The failed open above left no folder behind, and mkfifo does not create parent folders. It is
  // asserted because without the FIFO the last check would merely repeat the missing file case.
  std::filesystem::create_directories(File().parent_path());
  ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
  EXPECT_TRUE(openFails()) << "opened a FIFO";
}

TEST_F(CitiesDatabaseTest, CodesFindCitiesAndChangesAreRefused) {
  WriteFile(true);
  CitiesDatabase cities;
  cities.OpenDatabase();
  const CitiesDatabase::City bern = cities.GetCityFromCode(u"LV3");
  EXPECT_EQ(bern.id, 3);
  EXPECT_EQ(bern.cityName, u"Bern");
  EXPECT_EQ(bern.state, u"BE");
  // An unknown code is not an error: it gives a city with empty fields, whereas the empty code
  // below throws.
  const CitiesDatabase::City none = cities.GetCityFromCode(u"LV99");
  EXPECT_EQ(none.cityName.length(), 0);
  EXPECT_EQ(none.accuweatherCode.length(), 0);
  EXPECT_THROW(cities.GetCityFromCode(u""), std::runtime_error);

  CitiesDatabase::City city = bern;
  EXPECT_EQ(cities.Insert(&city), Lumvik::database::InvalidOperation);
  EXPECT_EQ(cities.Update(&city), Lumvik::database::InvalidOperation);
  // Compares with the plain number to pin the value of InvalidOperation, which callers may see as
  // an integer.
  EXPECT_EQ(cities.Update(&city), 5);
}

}  // namespace
