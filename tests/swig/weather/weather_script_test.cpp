// Page scripts using "weather_svc": the service, its searches, forecasts and
// the city list generator, on a test movie of the engine stand-in.
#include <gtest/gtest.h>

#include <string>

#include "app/application/application.h"
#include "app/application/test_control.h"
#include "app/launch/shell_context.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/script_module.h"
#include "molvo/list.h"
#include "molvo_base/test_control.h"
#include "platform/wininet/test_control.h"
#include "services/time/time_value.h"
#include "services/weather/cities/city_generator.h"
#include "services/weather/cities/shared_connection.h"
#include "services/weather/download/accuweather_download_thread.h"
#include "services/weather/download/test_control.h"
#include "swig/core/core_module.h"
#include "swig/weather/weather_module.h"
#include "tests/support/kept_object.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/lua_script.h"
#include "tests/support/recording_log.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/script_list.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/weather_files.h"

namespace {

using namespace Lumvik::Services;
using swigtest::Global;
using swigtest::RunLua;

// Runs the weather module in the Lua state of a test movie, with a cities file on disk, a store of
// its own and a log that records. The globals w, weather, store and log are ready for each test's
// scripts.
class WeatherScriptTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The file has to exist before the next line opens it, because opening doesn't create a
    // missing one.
    lumvik_test::WriteCitiesFile(root_, true);
    Lumvik::Bindings::OpenCitiesDatabase({*movie_, logs_, 0, ui_.Get()});
    L = movie_->GetLuaState();
    ASSERT_TRUE(L);
    // The core bindings go into the state before the weather module is preloaded. lua_call is
    // unprotected, so an error raised in here would end in Lua's panic function and not in a
    // failed check.
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
    Lumvik::PreloadScriptModule(L, "weather_svc", Lumvik::Bindings::OpenWeather);
    // The store and the log are C++ objects handed to the script as counted references. The script
    // passes them on to the AccuWeather constructor, also when a test makes a second service.
    swigrt::PushCounted(L, store_.get());
    lua_setglobal(L, "store");
    swigrt::PushCounted(L, log_.Logger(u"Weather").get());
    lua_setglobal(L, "log");
    ASSERT_EQ(Script("w = require('weather_svc')\nweather = w.AccuWeather(log, store)"), "");
  }
  void TearDown() override {
    // The script's service goes first, while the download service and the cities connection it may
    // use still exist. The second collection takes what the finalizers of the first one let go of.
    ASSERT_EQ(Script("weather = nil; collectgarbage(); collectgarbage()"), "");
    Weather::testing::ResetDownloadService();
    cities::SetSharedConnection(nullptr, false);
    ShellTest::TearDown();
  }
  std::string Script(const std::string& code) { return RunLua(L, code); }
  Lumvik::Log::LogManager logs_;
  std::string Value(const char* name) { return Global(L, name); }
  // Puts a forecast in the cache of the process's download service, so a request for that city can
  // be answered without the network. The time stamp is the current time, which keeps the entry
  // fresh. Its values, 21 degrees and "Friday" in the second of two entries, are what the tests
  // look for.
  void CacheForecastOf(std::int64_t id) {
    boost::intrusive_ptr<Weather::ForecastInfo> forecast(new Weather::ForecastInfo);
    forecast->city.id = id;
    forecast->lastUpdate = Time::GetNow();
    forecast->currentConditions.temperatureC = 21;
    forecast->forecast.resize(2);
    forecast->forecast[1].dayOfWeek = u"Friday";
    Weather::AccuWeatherDownloadThread::Instance().GetForecastCache()->Store(*forecast);
  }

  lua_State* L = nullptr;
  StorePtr store_{new Store};
  lumvik_test::RecordingLog log_;
};

TEST_F(WeatherScriptTest, ConstantsAndExactErrors) {
  // The numbers are joined without spaces: 3 and 1 make "31", then come 44 and 15. The last part
  // checks that the module has swig_type but no name City, so scripts get cities from the service
  // only.
  ASSERT_EQ(Script("facts = w.ForecastType_TwentyFourHour .. w.Condition_Sunny .. ',' ..\n"
                   "  w.Condition_NightMostlyCloudyWithMoreFlurries .. ',' .. w.CompassDirection_NorthNorthWest ..\n"
                   "  tostring(w.swig_type ~= nil) .. tostring(w.City == nil)"),
            "");
  EXPECT_EQ(Value("facts"), "31,44,15truetrue");
  // A wrong number of arguments to an overloaded method names the method, while a wrong type names
  // the argument, counted with the object before the colon as 1. Asking for the forecast of a city
  // that has none is no error.
  swigtest::ExpectErrors(
      L, {{"weather:SearchCities('a', 1, 2)", "No matching function for overloaded 'AccuWeather_SearchCities'"},
          {"weather:SearchCitiesInCountry('a')",
           "No matching function for overloaded 'AccuWeather_SearchCitiesInCountry'"},
          {"weather:GetForecast(weather)", "Invalid argument 2"},
          {"local v = weather:GetForecast(weather:GetCityFromCode('LV5'))", ""},
          {"weather.FocusIndex = 3", "Attempt to set immutable variable: FocusIndex"}});
  // Such a forecast is nil. The focus index starts at -1, and the property and the getter agree on
  // it, hence "-1-1".
  EXPECT_EQ(Script("noForecast = tostring(weather:GetForecast(weather:GetCityFromCode('LV5')))\n"
                   "focus = weather.FocusIndex .. weather:GetFocusIndex()"),
            "");
  EXPECT_EQ(Value("noForecast"), "nil");
  EXPECT_EQ(Value("focus"), "-1-1");
}

TEST_F(WeatherScriptTest, ForecastRecordsKeepTheirForecastAliveAndCheckIndexes) {
  // Without a cached forecast for city 3 the script below would get nil from GetForecast.
  CacheForecastOf(3);
  // The script keeps three parts of the forecast, drops the forecast itself and collects before it
  // reads them. A part that didn't hold on to its forecast would be read after the memory is gone.
  ASSERT_EQ(Script("local f = weather:GetForecast(weather:GetCityFromCode('LV3'))\n"
                   "cur, points, city = f.currentConditions, f.forecast, f.city\n"
                   "stamp = swig_type(f.lastUpdate)\n"
                   "f = nil; collectgarbage(); collectgarbage()\n"
                   "facts = cur.temperatureC .. points:size() .. points[1].dayOfWeek .. swig_type(city.id)\n"
                   "points:push_back(points:front()); points[2].highC = 5\n"
                   "copied = points:size() .. points[2].highC .. tostring(points:back() ~= nil)"),
            "");
  // In order: 21 degrees, 2 entries, the day of the entry at index 1, and the type of the id.
  // Entries count from 0 here, unlike ordinary Lua tables, and the 64-bit id arrives as an object,
  // not as a Lua number.
  EXPECT_EQ(Value("facts"), "212Friday__int64 *");
  EXPECT_EQ(Value("copied"), "30true");  // items are copies: setting a copy's field changes nothing
  EXPECT_EQ(Value("stamp"), "Lumvik::Services::Time *");
  // The list has three entries after the push, so 3 is the first index past the end. The fourth
  // case empties the list, and the two after it need it empty, so their order matters.
  swigtest::ExpectErrors(L, {{"local p = points[3]", "SWIG_IndexError:in vector::__getitem__()"},
                             {"local p = points[-1]", "SWIG_IndexError:in vector::__getitem__()"},
                             {"points[3] = points[0]", "SWIG_IndexError:in vector::__setitem__()"},
                             {"points:clear(); points:pop_back()", "SWIG_IndexError:in vector::pop_back()"},
                             {"points:front()", "SWIG_IndexError:in vector::front()"},
                             {"points:back()", "SWIG_IndexError:in vector::back()"}});
}

// An answer given at once hands back the caller's own City; a later one a copy of its own.
TEST_F(WeatherScriptTest, CallbacksGetTheCallersCityAtOnceAndACityOfTheirOwnLater) {
  // City 5 has a forecast in the cache and city 6 has none. That decides which request is answered
  // at once and which goes to the server.
  CacheForecastOf(5);
  wininet::testing::Control internet;
  // The server answers each request with 404, so the download ends in a failure without leaving
  // the machine.
  lumvik_test::LoopbackHttpServer server([](const lumvik_test::SeenRequest&) {
    return lumvik_test::Reply{404, {}, ""};
  });
  internet.MapHost("weather.test", 80, server.Port());
  store_->SetStringValue(Lifetime_Permanent, Weather::AccuWeatherDownloadThread::kServerUrlOverride,
                         u"http://weather.test/f?c=%ls");
  // The first callback runs inside BeginGetForecast, so kept is set by the next line and can be
  // compared with c. Then c is dropped and collected, and kept must still read "Paris". The second
  // callback hasn't run when its call returns, which is why before is "nil".
  ASSERT_EQ(Script("weather = w.AccuWeather(log, store)\n"
                   "local c = weather:GetCityFromCode('LV5')\n"
                   "weather:BeginGetForecast(c, false, function(failed, city) kept = city; cached = failed end)\n"
                   "same = tostring(swig_equals(c, kept))\n"
                   "c = nil; collectgarbage(); collectgarbage()\n"
                   "atOnce = kept.cityName .. tostring(cached)\n"
                   "weather:BeginGetForecast(weather:GetCityFromCode('LV6'), false,\n"
                   "  function(failed, city) later = city; failedLater = failed end)\n"
                   "before = tostring(later)"),
            "");
  EXPECT_EQ(Value("same"), "true");
  EXPECT_EQ(Value("atOnce"), "Parisfalse");
  EXPECT_EQ(Value("before"), "nil");
  // The later answer arrives through the UI dispatcher, so its loop has to run. The global reads
  // "nil" until the callback sets it.
  ASSERT_TRUE(ui_.RunUntil([&] { return Value("failedLater") != "nil"; }));
  // Collecting first shows that the city given to the callback stands without the one the script
  // made for the call.
  ASSERT_EQ(Script("collectgarbage(); collectgarbage(); after = later.cityName .. tostring(failedLater)"), "");
  EXPECT_EQ(Value("after"), "Lyontrue");
}

TEST_F(WeatherScriptTest, ACitySearchFeedsAListThroughTheGenerator) {
  molvo::List list(u"list");
  // Shows the list to the script as the global it later calls SetGenerator on.
  swigtest::ShowScriptList(L, list, movie_.get());
  // The handler is connected before the generator is set, so it hears of the first item made. The
  // search result is dropped right after, which leaves the generator to keep the collection alive.
  ASSERT_EQ(
      Script(
          "local found = weather:SearchCitiesInCountry('', 'Switzerland')\n"
          "generator = w.LibraryGeneratorCity(found, molvo.movie, 'Main', 1)\n"
          "made = ''\n"
          "generator.ItemCreated:Connect(function(item, entry) made = made .. item.cityName .. ';' end)\n"
          "list:SetGenerator(generator)\n"
          "found = nil; collectgarbage()\n"
          "facts = generator:GetCount() .. generator:GetData(0).cityName .. generator.Collection:GetItem(4).cityName\n"
          "countries = weather:GetCountryList():GetItem(1).country .. weather:SearchCountries('F'):GetItem(0).country\n"
          "letters = weather:GetCityLetterIndex(1) .. weather:GetCityLetterIndex(25) .. "
          "weather:GetCountryLetterIndex(18)\n"
          "local two = weather:SearchCities('Switz', 2)\n"
          "searched = weather:SearchCities('Z'):GetItem(1).cityName .. tostring(pcall(two.GetItem, two, 2))"),
      "");
  // Items are made here and not in SetGenerator. One update makes four of the five cities, so made
  // ends with Zug, while Zürich at index 4 is reached only through the collection.
  list.Update();
  EXPECT_EQ(Value("made"), "Aarau;Basel;Bern;Zug;");
  EXPECT_EQ(Value("facts"), "5AarauZürich");
  EXPECT_EQ(Value("letters"), "131");
  EXPECT_EQ(Value("countries"), "SwitzerlandFrance");
  EXPECT_EQ(Value("searched"), "Zugfalse");  // by id; a limit of 2 gives two cities
  // The list is a local of the test and is destroyed before the Lua state, so it lets go of the
  // script's generator first.
  ASSERT_EQ(Script("list:SetGenerator(nil)"), "");
}

// Unlike the dialog item and XML node generators, the city generator reports
// its misuse.
TEST_F(WeatherScriptTest, TheCityGeneratorReportsItsMisuse) {
  // The log is shared by the process, so older entries are cleared to make the first report this
  // test's own.
  molvo::testing::ClearAssertionLog();
  {
    // There is no collection behind this generator, so index 5 is out of range. The call returns
    // null and reports the failed condition; it doesn't stop the program.
    molvo::LibraryGenerator<cities::City> generator(nullptr, movie_.get(), u"Main", 1);
    EXPECT_EQ(generator.Realize(5, nullptr), nullptr);
  }
  const auto reports = molvo::testing::AssertionLog();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find("Index >= 0 && Index < GetCount()"), std::string::npos) << reports[0];
}

// Cities a script keeps read their values after their result, or the
// generator's collection, is dropped or replaced.
TEST_F(WeatherScriptTest, KeptCitiesOutliveTheirResults) {
  molvo::List list(u"list");
  swigtest::ShowScriptList(L, list, movie_.get());
  ASSERT_EQ(Script("generator = w.LibraryGeneratorCity(weather:SearchCitiesInCountry('', 'Switzerland'), "
                   "molvo.movie, 'Main', 1)\nlist:SetGenerator(generator)"),
            "");
  // The list makes its items from the first collection before a case below replaces that
  // collection.
  list.Update();
  // The city and the country come from results that no variable holds. The middle case takes Aarau
  // from the generator, then gives the generator the countries under F; the kept record must still
  // read "Aarau".
  swigtest::ExpectKept(L, {{"city = weather:SearchCities('Z'):GetItem(1)", "", "city.cityName", "Zug"},
                           {"data = generator:GetData(0)", "generator.Collection = weather:SearchCountries('F')",
                            "data.cityName", "Aarau"},
                           {"country = weather:GetCountryList():GetItem(1)", "", "country.country", "Switzerland"}});
  ASSERT_EQ(Script("list:SetGenerator(nil)"), "");
}

// Uses the registry fixture alone, so there is a device root but no cities file in it.
class WeatherStartUpTest : public RegistryFixture {};

TEST_F(WeatherStartUpTest, AMissingCitiesFileIsLoggedAndCreatesNothing) {
  lumvik_test::RecordingLog recording;
  Lumvik::Application& application = Lumvik::Application::Instance();
  const auto log = application.GetScopedLog(u"Weather");
  // The sink is added before the attempt to open, because the message is written during it. It is
  // removed again below, since the recording is a local and the log belongs to the application.
  log->AddSink(&recording);
  {
    // The inner block releases the movie before the application is destroyed.
    const molvo::Ref<molvo::Movie> movie(new molvo::Movie);
    // A missing database must not stop the start of the program: the failure goes to the log and
    // no exception comes out.
    EXPECT_NO_THROW(Lumvik::Bindings::OpenCitiesDatabase(
        {*movie, application.GetLogManager(), application.GetHWND(), application.GetDispatcher()}));
  }
  log->RemoveSink(&recording);
  EXPECT_TRUE(recording.Has("3|Weather|Could not open the cities database: unable to open database"));
  EXPECT_FALSE(cities::SharedConnection());
  // Not even the directory of the file may appear, so a failed start leaves the disk as it was.
  EXPECT_FALSE(std::filesystem::exists(lumvik_test::CitiesFile(root_).parent_path()));
  // Takes down the single application instance this test created. Only EXPECT checks stand before
  // it, so it runs even when one of them fails.
  Lumvik::testing::DestroyApplication();
}

}  // namespace
