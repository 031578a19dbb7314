/*
 * Tests the weather service from the request for a forecast to the callback on the UI thread, with
 * a loopback HTTP server in place of the real one. A request goes from AccuWeather to the
 * process-wide download thread, which reports its progress in a status key per city, fills the
 * forecast cache and posts the callback. Callbacks for downloads run only while the test pumps its
 * dispatcher, so tests start a request, pump until a result arrives and then look at the status,
 * the cache and the requests the server saw. The download service, its cache and the device root
 * outlive a single test, which is why city codes are not reused between tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/registry/registry_key.h"
#include "platform/connmgr/test_control.h"
#include "platform/debug/debug_output.h"
#include "platform/device/device_path.h"
#include "platform/registry/test_control.h"
#include "platform/text/utf.h"
#include "platform/wininet/test_control.h"
#include "services/time/time_value.h"
#include "services/weather/cities/cities_database.h"
#include "services/weather/cities/shared_connection.h"
#include "services/weather/download/accuweather_download_thread.h"
#include "services/weather/download/test_control.h"
#include "services/weather/service/accuweather.h"
#include "tests/support/gate.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/recording_log.h"
#include "tests/support/ui_thread.h"
#include "tests/support/weather_files.h"

namespace {

using namespace Lumvik::Services;
using namespace Lumvik::Services::Weather;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

using lumvik_test::Gate;

// Every value the status key of one city takes, read as each write fires.
struct StatusWatcher {
  // Connect before the download starts, or the first status values are missed. The event is given
  // a bare pointer to this object.
  StatusWatcher(Store& store, const char16_t* code) : store(store), key(AccuWeatherDownloadThread::kStatusKeyPrefix) {
    key += code;
    store.GetValueChangedEvent(Lifetime_Application, key)->ConnectMember(this, &StatusWatcher::OnChanged);
  }
  // Must name the same key and member as the constructor, so that no later write calls into a
  // destroyed watcher.
  ~StatusWatcher() {
    store.GetValueChangedEvent(Lifetime_Application, key)->DisconnectMember(this, &StatusWatcher::OnChanged);
  }
  void OnChanged() { seen.push_back(store.GetIntValue(Lifetime_Application, key)); }

  // Held by reference, so the store has to outlive the watcher. In these tests it belongs to the
  // fixture and the watcher is a local of the test body.
  Store& store;
  BString key;
  std::vector<std::int32_t> seen;
};

// What the callbacks of one service saw.
struct Callbacks {
  // The returned callback points back at this object, which must stay alive and in place until
  // pending callbacks have run or been cancelled. One call adds one entry to each vector, so the
  // same index in both belongs to the same call.
  ForecastCallback Make() {
    return [this](bool failed, const cities::City& city) {
      results.push_back(failed);
      codes.push_back(text::Utf16ToUtf8(city.accuweatherCode.view()));
    };
  }
  std::vector<bool> results;
  std::vector<std::string> codes;
};

// Every city gets the name "Town", which the log line expected in the queueing test contains.
// Cities are told apart by id and code.
cities::City City(std::int64_t id, const char16_t* code) {
  cities::City city;
  city.id = id;
  city.cityName = u"Town";
  city.accuweatherCode = code;
  return city;
}

// One device root for the whole binary, as the download service and its
// forecast cache live for the process; each test uses cities of its own.
class WeatherServiceTest : public ::testing::Test {
 protected:
  // The root has to be set first, since the registry, the cities file and the database opened
  // after it are meant to live under it.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/lumvik-weather-service-XXXXXX";
    root_ = ::mkdtemp(pattern);
    device::SetRoot(root_);
    winreg::testing::Reopen();
    lumvik_test::WriteCitiesFile(root_, true);
    CitiesDatabase().OpenDatabase();
  }
  // The shared database connection is given up before the folder that holds its file is deleted.
  static void TearDownTestSuite() {
    cities::SetSharedConnection(nullptr, false);
    winreg::testing::Reopen();
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }
  // The store's permanent values and the registry outlast a test in the shared root, so each test
  // starts by putting the settings back to "downloads allowed, not roaming".
  void SetUp() override {
    SetPermanent(u"Data.AutoDownloadOff", 0);
    SetPermanent(u"Data.DownloadWhenRoaming", 0);
    SetRoaming(false);
    // The %ls is where the city code goes. The host is made up and reaches a server only after
    // Serve has mapped it.
    store_->SetStringValue(Lifetime_Permanent, AccuWeatherDownloadThread::kServerUrlOverride,
                           u"http://weather.test/forecast?locCode=%ls&ac=x");
  }

  // Runs before the fixture's members are destroyed, so the store and the network controls still
  // exist while the download service is reset.
  void TearDown() override { Lumvik::Services::Weather::testing::ResetDownloadService(); }

  void SetPermanent(const char16_t* name, std::int32_t value) { store_->SetIntValue(Lifetime_Permanent, name, value); }
  void SetRoaming(bool roaming) {
    // The two values differ only in bit 0x200, which stands for roaming here; the low bit is set
    // in both.
    RegistryKey(winreg::HKEY_LOCAL_MACHINE, AccuWeather::kPhoneStateKey).SetDWORD(u"Status", roaming ? 0x201 : 0x1);
  }
  // Sends requests for weather.test on port 80 to the port the loopback server got. A test that
  // starts several servers calls this again for each one.
  void Serve(LoopbackHttpServer& server) { internet_.MapHost("weather.test", 80, server.Port()); }
  std::unique_ptr<AccuWeather> Service() { return std::make_unique<AccuWeather>(log_.Logger(u"Weather"), store_); }

  static std::filesystem::path root_;
  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  lumvik_test::RecordingLog log_;
  StorePtr store_{new Store};
  debugout::DebugOutputCapture debug_;
};

std::filesystem::path WeatherServiceTest::root_;

TEST_F(WeatherServiceTest, ASuccessfulDownloadIsCachedAndCalledBackLater) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, lumvik_test::kForecastDocument}; });
  Serve(server);
  auto weather = Service();
  StatusWatcher watcher(*store_, u"LV101");
  Callbacks callbacks;
  weather->BeginGetForecast(City(101, u"LV101"), false, callbacks.Make());
  // Nothing has pumped the dispatcher yet, so even a download that has already finished cannot
  // have called back.
  EXPECT_TRUE(callbacks.results.empty());
  ASSERT_TRUE(ui_.RunUntil([&] { return !callbacks.results.empty(); }));

  // The whole run of status values: 1, 2 and 3 while the download proceeds, then back to 0. A
  // skipped or repeated write would change the list.
  EXPECT_EQ(watcher.seen, (std::vector<std::int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(callbacks.results, std::vector<bool>{false});
  EXPECT_EQ(callbacks.codes, std::vector<std::string>{"LV101"});
  // The parameters arrive in another order than in the override URL: locCode comes last although
  // it was written first.
  EXPECT_EQ(server.Requests().at(0).target, "/forecast?ac=x&locCode=LV101");
  const auto forecast = weather->GetForecast(City(101, u"LV101"));
  ASSERT_TRUE(forecast);
  EXPECT_EQ(forecast->currentConditions.temperatureC, 21);
  ASSERT_EQ(forecast->forecast.size(), 2u);
  EXPECT_EQ(forecast->forecast[1].dayOfWeek, u"Friday");
  EXPECT_TRUE(forecast->lastUpdate.IsValid());
  // A city that was never requested has no forecast, so the cache does not answer with another
  // city's data.
  EXPECT_FALSE(weather->GetForecast(City(102, u"LV102")));
}

TEST_F(WeatherServiceTest, FailedAnswersEndInStatusFourAfterBoundedRetries) {
  struct Case {
    const char* name;
    Reply reply;
    std::size_t hits;
  };
  // A 404 and an oversized body are final after one request, while an empty, broken or
  // forecast-less document is asked for again until kMaxAttempts is reached. The oversized body is
  // a single byte over the limit.
  const Case cases[] = {
      {"not found", Reply{404, {}, "missing"}, 1},
      {"empty body", Reply{200, {}, ""}, AccuWeatherDownloadThread::kMaxAttempts},
      {"bad XML", Reply{200, {}, "<weather><forecast>"}, AccuWeatherDownloadThread::kMaxAttempts},
      {"no forecast", Reply{200, {}, "<weather/>"}, AccuWeatherDownloadThread::kMaxAttempts},
      {"too large", Reply{200, {}, std::string(AccuWeatherDownloadThread::kMaxBodyBytes + 1, ' ')}, 1},
  };
  std::int64_t id = 200;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    LoopbackHttpServer server([&](const SeenRequest&) { return test.reply; });
    Serve(server);
    auto weather = Service();
    // The increment happens here, before id is used for the city below: the first case gets id 201
    // and code LV201. A new code per case keeps one case's status and cache entry out of the next.
    const std::u16string code = u"LV" + text::Utf8ToUtf16(std::to_string(++id));
    StatusWatcher watcher(*store_, code.c_str());
    Callbacks callbacks;
    weather->BeginGetForecast(City(id, code.c_str()), false, callbacks.Make());
    ASSERT_TRUE(ui_.RunUntil([&] { return !callbacks.results.empty(); }));
    EXPECT_EQ(callbacks.results, std::vector<bool>{true});
    // A failure leaves the status at DownloadStatus_Failed when the callback runs, instead of
    // returning it to 0 as a success does.
    EXPECT_EQ(watcher.seen.back(), DownloadStatus_Failed);
    EXPECT_EQ(server.Requests().size(), test.hits);
    EXPECT_FALSE(weather->GetForecast(City(id, code.c_str())));
  }
}

TEST_F(WeatherServiceTest, ACityIsDownloadedOnceWhileItIsQueuedOrRunning) {
  // Declared before the server, so it is destroyed after it and the handler never waits on a dead
  // gate.
  Gate gate;
  LoopbackHttpServer server([&](const SeenRequest&) {
    // Holds the first download in progress while the test asks for the same city twice more.
    gate.Pass();
    return Reply{200, {}, lumvik_test::kForecastDocument};
  });
  Serve(server);
  auto weather = Service();
  Callbacks callbacks;
  weather->BeginGetForecast(City(301, u"LV301"), false, callbacks.Make());
  weather->BeginGetForecast(City(301, u"LV301"), false, callbacks.Make());   // dropped
  AccuWeatherDownloadThread::Instance().QueueDownload(City(301, u"LV301"));  // only logs
  EXPECT_TRUE(log_.Has("0|WeatherDownloadThread|Town already queued or downloading, so not adding to queue."));
  gate.Open();
  ASSERT_TRUE(ui_.RunUntil([&] { return !callbacks.results.empty(); }));
  // Three attempts to start the download lead to one request and one callback.
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(callbacks.results, std::vector<bool>{false});
}

TEST_F(WeatherServiceTest, TheCityCodeOnlyNamesALocation) {
  // Each %ls is replaced by the escaped code: the space becomes %20, the slash %2F, and é its two
  // UTF-8 bytes %C3%A9. The lone % at the end is no placeholder and stays.
  EXPECT_EQ(AccuWeatherDownloadThread::RequestLocation(u"http://h/a?x=%ls&y=%ls%", u"a b/é"),
            u"http://h/a?x=a%20b%2F%C3%A9&y=a%20b%2F%C3%A9%");
  const BString builtIn = AccuWeatherDownloadThread::BuiltInServerUrl();
  EXPECT_NE(builtIn.view().find(u"/widget/qor/forecast-data_v3.asp?locCode=%ls&ac="), std::u16string_view::npos);

  store_->SetStringValue(Lifetime_Permanent, AccuWeatherDownloadThread::kServerUrlOverride,
                         u"http://weather.test/f?code=%ls&ac=x");
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{404, {}, ""}; });
  Serve(server);
  auto weather = Service();
  Callbacks callbacks;
  // A code made of format specifiers and query syntax. It must arrive as plain data: %s as %25s,
  // and & and = escaped so that no second parameter x appears.
  weather->BeginGetForecast(City(401, u"%s%n&x="), false, callbacks.Make());
  ASSERT_TRUE(ui_.RunUntil([&] { return !callbacks.results.empty(); }));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/f?ac=x&code=%25s%25n%26x%3d");
}

TEST_F(WeatherServiceTest, DownloadsAreAllowedByTheSettingsAndTheRoamingBit) {
  auto weather = Service();
  // Counts through all eight combinations, one bit per setting. Row 1 is roaming without
  // permission, so refused; row 3 adds the permission and is allowed; rows 4 to 7 are refused
  // whatever the other bits say.
  for (int row = 0; row < 8; ++row) {
    const bool off = row & 4, whenRoaming = row & 2, roaming = row & 1;
    SCOPED_TRACE(row);
    SetPermanent(u"Data.AutoDownloadOff", off);
    SetPermanent(u"Data.DownloadWhenRoaming", whenRoaming);
    SetRoaming(roaming);
    EXPECT_EQ(weather->IsRoaming(), roaming);
    EXPECT_EQ(weather->DownloadWhenRoaming(), whenRoaming);
    EXPECT_EQ(weather->DownloadAllowed(), !off && (whenRoaming || !roaming));
  }
}

TEST_F(WeatherServiceTest, CachedCitiesAndRefusedDownloadsAnswerAtOnceUnlessForced) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, lumvik_test::kForecastDocument}; });
  Serve(server);
  auto weather = Service();
  boost::intrusive_ptr<ForecastInfo> cached(new ForecastInfo);
  cached->city = City(501, u"LV501");
  cached->lastUpdate = Time::GetNow();
  // Puts the forecast straight into the shared cache, so the request below can be answered without
  // the server.
  AccuWeatherDownloadThread::Instance().GetForecastCache()->Store(*cached);

  Callbacks callbacks;
  weather->BeginGetForecast(City(501, u"LV501"), false, callbacks.Make());
  EXPECT_EQ(callbacks.results, std::vector<bool>{false});  // before BeginGetForecast returned

  // With downloads off and nothing cached for LV502, the request is answered at once as failed,
  // and the server has still seen nothing.
  SetPermanent(u"Data.AutoDownloadOff", 1);
  weather->BeginGetForecast(City(502, u"LV502"), false, callbacks.Make());
  EXPECT_EQ(callbacks.results, (std::vector<bool>{false, true}));
  EXPECT_TRUE(server.Requests().empty());

  // The second argument forces the download, which overrides the setting that refused the same
  // city just before. This one does go through the server, so the callback comes later.
  weather->BeginGetForecast(City(502, u"LV502"), true, callbacks.Make());
  ASSERT_TRUE(ui_.RunUntil([&] { return callbacks.results.size() == 3; }));
  EXPECT_EQ(callbacks.results.back(), false);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(weather->GetForecast(City(502, u"LV502")));
  weather->ClearCache(City(502, u"LV502"));
  EXPECT_FALSE(weather->GetForecast(City(502, u"LV502")));
}

TEST_F(WeatherServiceTest, CancelEndsOnlyThisServicesRequestsWithoutCallbacks) {
  Gate gate;
  // Atomic because the server's handler sets it while the test thread polls it.
  std::atomic<bool> held{false};
  LoopbackHttpServer server([&](const SeenRequest& request) {
    // Only LV601 is held back, so the other service's city can finish once the gate opens.
    if (request.target.find("LV601") != std::string::npos) {
      held = true;
      gate.Pass();
    }
    return Reply{200, {}, lumvik_test::kForecastDocument};
  });
  Serve(server);
  auto mine = Service();
  auto other = Service();
  Callbacks mineCalled, otherCalled;
  mine->BeginGetForecast(City(601, u"LV601"), false, mineCalled.Make());
  other->BeginGetForecast(City(602, u"LV602"), false, otherCalled.Make());
  // Waits until LV601 is inside the handler, so the cancel hits a download that is really running.
  ASSERT_TRUE(ui_.RunUntil([&] { return held.load(); }));

  mine->CancelAllRequests();
  EXPECT_EQ(store_->GetIntValue(Lifetime_Application, u"Weather.DownloadStatus.LV601"), DownloadStatus_None);
  EXPECT_EQ(store_->GetIntValue(Lifetime_Application, u"Weather.DownloadStatus.LV602"), DownloadStatus_Downloading);
  gate.Open();
  ASSERT_TRUE(ui_.RunUntil([&] { return !otherCalled.results.empty(); }));
  EXPECT_EQ(otherCalled.results, std::vector<bool>{false});
  EXPECT_TRUE(other->GetForecast(City(602, u"LV602")));
  // Runs whatever is still queued, so a callback posted for the cancelled request would show up in
  // the next check.
  ui_.RunPending();
  EXPECT_TRUE(mineCalled.results.empty());
  EXPECT_EQ(store_->GetIntValue(Lifetime_Application, u"Weather.DownloadStatus.LV601"), DownloadStatus_None);
}

TEST_F(WeatherServiceTest, CancelLeavesACallbackAlreadyPostedForAFinishedDownload) {
  LoopbackHttpServer server([](const SeenRequest&) { return Reply{200, {}, lumvik_test::kForecastDocument}; });
  Serve(server);
  auto weather = Service();
  Callbacks called;
  weather->BeginGetForecast(City(603, u"LV603"), false, called.Make());
  // The download thread posts the callback when the status reaches 3 and then
  // resets it to 0: the UI thread runs one call at a time until then, so the
  // callback is still waiting.
  BString status(AccuWeatherDownloadThread::kStatusKeyPrefix);
  status += u"LV603";
  // The status has to be set already, or the wait below for DownloadStatus_None would be over
  // before the download had begun.
  ASSERT_NE(store_->GetIntValue(Lifetime_Application, status), DownloadStatus_None);
  ASSERT_TRUE(MainDispatcher::WaitUntil(
      [&] { return store_->GetIntValue(Lifetime_Application, status) == DownloadStatus_None; },
      [&] { ui_.Get().DispatchOne(); }));
  ASSERT_TRUE(called.results.empty());
  // The download is finished and only its callback is pending, so this cancel finds nothing to
  // stop and the callback must still arrive.
  weather->CancelAllRequests();
  ASSERT_TRUE(ui_.RunUntil([&] { return !called.results.empty(); }));
  EXPECT_EQ(called.results, std::vector<bool>{false});
  EXPECT_EQ(called.codes, std::vector<std::string>{"LV603"});
}

TEST_F(WeatherServiceTest, CitySearchesGoThroughTheCitiesDatabase) {
  auto weather = Service();
  const auto found = weather->SearchCities(u"Z", 15);
  ASSERT_EQ(found->GetCount(), 2);
  EXPECT_EQ(found->GetItem(0)->cityName, u"Zürich");
  EXPECT_EQ(weather->SearchCities(u"Switz", 2)->GetCount(), 2);  // by country, limited
  EXPECT_EQ(weather->SearchCitiesInCountry(u"", u"France", 1)->GetCount(), 2);
  EXPECT_EQ(weather->GetCountryList()->GetCount(), 2);
  EXPECT_EQ(weather->SearchCountries(u"F")->GetCount(), 1);
  EXPECT_EQ(weather->GetCityFromCode(u"LV5").cityName, u"Paris");
  // Letter indexes count from 0 for A, so 25 is Z.
  EXPECT_EQ(weather->GetCityLetterIndex(25), 1);  // Paris, the last letter before "Z"
  EXPECT_EQ(weather->GetFocusIndex(), -1);
}

}  // namespace
