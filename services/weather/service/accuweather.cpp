/*
 * Answers forecast requests from the cache or through the shared download service, and passes city
 * searches on to the cities database. BeginGetForecast either calls back at once or adds a Pending
 * entry, listens to the city's status value in the store and queues the download. Status changes
 * lead to DownloadForecastCallback, which removes the entry once the download has ended and posts
 * the result to the main dispatcher. Pending requests are matched by accuweatherCode, cached
 * forecasts by the city's id.
 */
#include "services/weather/service/accuweather.h"

#include <string>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/log/debug_printf.h"
#include "foundation/registry/registry_key.h"
#include "platform/text/utf.h"
#include "services/weather/download/accuweather_download_thread.h"

namespace Lumvik::Services::Weather {

namespace {

BString StatusKey(const cities::City& city) { return AccuWeatherDownloadThread::StatusKey(city.accuweatherCode); }

// Turns typed text into a LIKE pattern for names that begin with it: "Par" becomes "Par%".
BString Prefix(const BString& text) {
  BString pattern(text);
  pattern += u'%';
  return pattern;
}

}  // namespace

AccuWeather::AccuWeather(LogPtr log, StorePtr store)
    : m_log(std::move(log)), m_store(std::move(store)), m_postingId(Dispatcher::GetMain().NewId()) {
  AccuWeatherDownloadThread& downloads = AccuWeatherDownloadThread::Instance();
  LogPtr downloadLog = m_log ? m_log->GetScopedLog(u"WeatherDownloadThread") : nullptr;
  // The HTTP logger is derived from downloadLog, so this must come before the next line moves
  // downloadLog away. Log and store are both handed over before Start.
  downloads.GetHttpClient()->SetLogger(downloadLog ? downloadLog->GetScopedLog(u"HTTP") : nullptr);
  downloads.SetLog(std::move(downloadLog));
  downloads.SetStore(m_store);
  downloads.Start();
  m_cache = downloads.GetForecastCache();
}

AccuWeather::~AccuWeather() {
  LogLine(m_log, 0, u"Destructing weather");
  // Takes back results that are posted but not yet delivered. Find can return null, in which case
  // there is no dispatcher left to cancel on.
  if (Dispatcher* main = Dispatcher::Find()) main->Cancel(m_postingId);
  // The event connections hold raw pointers to the entries, so they are cut before the list frees
  // them.
  for (const std::unique_ptr<Pending>& entry : m_pending) Disconnect(*entry);
}

void AccuWeather::BeginGetForecast(const cities::City& city, bool force, ForecastCallback callback) {
  LogLine(m_log, 1, u"Beginning async fetch of weather for ", city.cityName);
  LogLine(m_log, 0, u"Checking to see if city's weather data is already downloaded.");
  // A forced request skips both the cache and the DownloadAllowed check. In the unforced case the
  // callback may run before this method returns, with false for a cached city and true when
  // downloading is not allowed.
  if (!force) {
    if (m_cache->GetDownloadTime(city) > 0) {
      LogLine(m_log, 0, u"Weather data exists in sqlite database.");
      callback(false, city);
      return;
    }
    LogLine(m_log, 0, u"Weather does not exist in database.");
    if (!DownloadAllowed()) {
      callback(true, city);
      return;
    }
  }
  // The first request for a code stands for later ones: a second call while it is pending returns
  // without keeping or calling its own callback.
  for (const std::unique_ptr<Pending>& entry : m_pending) {
    if (entry->city.accuweatherCode == city.accuweatherCode) {
      LogLine(m_log, 0, u"WebURL Exists in Download Queue.  Skipping Current Request.");
      return;
    }
  }
  m_pending.push_back(std::make_unique<Pending>(Pending{this, std::move(callback), city}));
  Pending* entry = m_pending.back().get();
  if (ValueChangedEvent* changed = m_store->GetValueChangedEvent(Lifetime_Application, StatusKey(city))) {
    changed->ConnectMember(entry, &Pending::OnStatusChanged);
  }
  // Queued after the handler is connected, so that no status change is missed. `entry` is not used
  // past this point, since a change could already have ended and removed it.
  AccuWeatherDownloadThread::Instance().QueueDownload(city);
}

void AccuWeather::DownloadForecastCallback(Pending* entry) {
  if (!entry) {
    LogLine(m_log, 3, u"DownloadForecastCallback - entry is null");
    return;
  }
  const std::int32_t status = AccuWeatherDownloadThread::Instance().GetDownloadStatus(entry->city);
  LogLine(m_log, 0, u"callback for ", entry->city.cityName, u" ", status);
  // Still on the way, so the entry stays connected for the next change. Of the remaining states,
  // Failed is reported as failure and the others as success.
  if (status == DownloadStatus_Queued || status == DownloadStatus_Downloading) return;

  Disconnect(*entry);
  for (auto pending = m_pending.begin(); pending != m_pending.end(); ++pending) {
    if (pending->get() != entry) continue;
    std::unique_ptr<Pending> ended = std::move(*pending);
    m_pending.erase(pending);
    // Posted rather than called, so the callback runs later from the dispatcher and not inside the
    // store's change event. It works on its own callback and city, moved out of the entry, which
    // is freed on return.
    PostCallback(std::move(ended->callback), status == DownloadStatus_Failed, std::move(ended->city));
    return;
  }
}

void AccuWeather::Disconnect(Pending& entry) {
  if (ValueChangedEvent* changed = m_store->GetValueChangedEvent(Lifetime_Application, StatusKey(entry.city))) {
    changed->DisconnectMember(&entry, &Pending::OnStatusChanged);
  }
}

void AccuWeather::PostCallback(ForecastCallback callback, bool failed, cities::City city) {
  Dispatcher::GetMain().Post(
      m_postingId, [callback = std::move(callback), failed, city = std::move(city)] { callback(failed, city); });
}

boost::intrusive_ptr<ForecastInfo> AccuWeather::GetForecast(const cities::City& city) {
  LogLine(m_log, 1, u"Getting forecast for ", city.cityName, u" from cache.");
  return m_cache->Load(city);
}

// Afterwards GetDownloadTime finds no row for the city, so the next unforced BeginGetForecast goes
// past the cache.
void AccuWeather::ClearCache(const cities::City& city) { m_cache->Delete(city.id); }

void AccuWeather::CancelAllRequests() {
  LogLine(m_log, 1, u"Cancelling all AccuWeather Requests.");
  std::list<std::unique_ptr<Pending>> cancelled;
  // The list is emptied and the handlers are disconnected before the first cancel, so status
  // changes caused by cancelling reach no entry and the callbacks of these requests are not
  // called. Results already posted are still delivered.
  cancelled.swap(m_pending);
  for (const std::unique_ptr<Pending>& entry : cancelled) Disconnect(*entry);
  for (const std::unique_ptr<Pending>& entry : cancelled) {
    AccuWeatherDownloadThread::Instance().CancelDownloads(entry->city.accuweatherCode);
  }
}

bool AccuWeather::DownloadAllowed() {
  // This switch outranks the roaming setting: with it at 1 the answer is false even at home.
  // Otherwise the phone state is read only when downloads while roaming are not enabled.
  if (m_store->GetIntValue(Lifetime_Permanent, u"Data.AutoDownloadOff") == 1) return false;
  if (DownloadWhenRoaming()) return true;
  return !IsRoaming();
}

bool AccuWeather::DownloadWhenRoaming() {
  return m_store->GetIntValue(Lifetime_Permanent, u"Data.DownloadWhenRoaming") == 1;
}

bool AccuWeather::IsRoaming() {
  RegistryKey phone(winreg::HKEY_LOCAL_MACHINE, kPhoneStateKey);
  // Starts at 0, so if GetDWORD stores nothing the phone counts as not roaming.
  std::uint32_t status = 0;
  phone.GetDWORD(u"Status", status);
  return (status & kRoamingBit) != 0;
}

boost::intrusive_ptr<cities::QueryResult> AccuWeather::SearchCities(const BString& text, std::int32_t limit) {
  auto byName = std::make_shared<cities::WhereCondition>();
  byName->SetCondition(u"cityName", database::Like, Prefix(text));
  auto byCountry = std::make_shared<cities::WhereCondition>();
  byCountry->SetCondition(u"country", database::Like, Prefix(text));
  // Joined with Or, so "Ger" finds cities whose own name begins that way as well as those in a
  // country that does; the matches are sorted by id before the limit applies.
  byName->Or(byCountry);
  cities::SortBy byId;
  byId.SetField(u"id");
  cities::Limit atMost;
  atMost.SetLimit(BString(text::Utf8ToUtf16(std::to_string(limit)).c_str()));
  return m_cities.Select(byName.get(), &byId, &atMost);
}

boost::intrusive_ptr<cities::QueryResult> AccuWeather::SearchCitiesInCountry(const BString& text,
                                                                             const BString& country, std::int32_t) {
  return m_cities.SearchCitiesInCountry(text, country);
}

boost::intrusive_ptr<cities::CountryQueryResult> AccuWeather::SearchCountries(const BString& text) {
  return m_cities.SearchCountries(text);
}

boost::intrusive_ptr<cities::CountryQueryResult> AccuWeather::GetCountryList() { return m_cities.GetCountryList(); }

cities::City AccuWeather::GetCityFromCode(const BString& accuweatherCode) {
  return m_cities.GetCityFromCode(accuweatherCode);
}

std::int32_t AccuWeather::GetCountryLetterIndex(std::int32_t letter) const {
  return m_cities.GetCountryLetterIndex(letter);
}

std::int32_t AccuWeather::GetCityLetterIndex(std::int32_t letter) const {
  // The range check guards the debug line alone; the lookup below receives the letter whatever its
  // value.
  if (letter >= 0 && letter < CitiesDatabase::kLetterCount) {
    DebugPrintf(u"[InitCityLetterIndex] - GetCityLetterIndex nLetterOrder: (%d)", letter);
  }
  return m_cities.GetCityLetterIndex(letter);
}

std::int32_t AccuWeather::GetFocusIndex() const { return m_cities.GetFocusIndex(); }

}  // namespace Lumvik::Services::Weather
