// The weather service, cities, forecasts and city list generators as page
// scripts see them.
//
// Sub-records read from a forecast (its city, current conditions and points)
// keep the forecast's script object alive, so they never outlive it. A
// callback of BeginGetForecast answered at once receives the caller's own
// City; a later one its own copy, usable after the callback. A callback never
// runs once its Lua state is gone.
#include <exception>
#include <memory>
#include <string>

#include "app/launch/shell_context.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/vector_face.h"
#include "foundation/log/log_line.h"
#include "foundation/script/lua_object.h"
#include "foundation/script/out_param.h"
#include "molvo/movie.h"
#include "platform/lua/guard.h"
#include "platform/lua/state.h"
#include "services/weather/cities/city_generator.h"
#include "services/weather/service/accuweather.h"
#include "swig/weather/weather_module.h"

namespace Lumvik::Bindings {

namespace {

using Services::CitiesDatabase;
using Services::cities::City;
using Services::Weather::AccuWeather;
using Services::Weather::CurrentConditions;
using Services::Weather::Forecast;
using Services::Weather::ForecastInfo;
using Services::Weather::ForecastPoint;
using swigrt::Class;
using Cities = ICollection<City>;
using CityGenerator = molvo::ItemGeneratorBase<City>;
using CityLibraryGenerator = molvo::LibraryGenerator<City>;

// --- plain fields as attributes ---
using swigrt::MemberOf;
// The member pointer is a template argument, so each field gets a function of its own that
// Property can take at compile time. MemberOf works out the record type and the value type from
// the pointer, which lets one template serve City, CurrentConditions and ForecastPoint alike.
template <auto Field>
typename MemberOf<decltype(Field)>::Value GetField(typename MemberOf<decltype(Field)>::Owner& owner) {
  return owner.*Field;
}
// The value arrives as the function's own parameter and is moved into the record, so a string is
// not copied a second time.
template <auto Field>
void SetField(typename MemberOf<decltype(Field)>::Owner& owner, typename MemberOf<decltype(Field)>::Value value) {
  owner.*Field = std::move(value);
}
// Pairs Fields with names purely by position, so both lists must have the same length and order.
// For City the second field, &City::state, takes the second name, "state". The compiler cannot
// notice a swapped name, because the names are only strings.
template <auto... Fields, class T>
void AddFields(Class<T>& cls, std::initializer_list<const char*> names) {
  // The fold over the comma operator runs strictly from left to right, so the iterator moves on by
  // one name for each field.
  auto name = names.begin();
  ((cls.template Property<GetField<Fields>, SetField<Fields>>(*name++)), ...);
}

// --- AccuWeather ---
swigrt::Owned<AccuWeather> NewAccuWeather(Log::IScopedLog* log, Services::Store& store) {
  // The script passes plain objects, which are wrapped here into the pointer types the service's
  // constructor takes. The new service is handed over in Owned; nothing on this side deletes it.
  return {new AccuWeather(LogPtr(log), Services::StorePtr(&store))};
}

// Calls the script's callback with (failed, city): the caller's own City
// object when the answer comes at once, else its own copy of the city;
// nothing once the callback's state is gone.
void CallBack(const LuaObject& callback, bool failed, const LuaObject* callerCity, const City& city) {
  // An answer can come long after the script call, so the handle is tested before it is asked for
  // its state. This test and the two of the context come before the first Lua call because
  // everything after them needs a live state.
  if (!callback.IsValid()) return;
  LuaStateContext* context = lua_getawesomedata(callback.GetState());
  if (!context || !context->state) return;
  lua_State* L = context->state;
  // The height is taken before anything is pushed and restored at the end, so whatever the
  // protected call leaves behind does not pile up on the stack of whoever was running.
  const int top = lua_gettop(L);
  // A late answer may arrive outside a call from Lua, where free stack slots cannot be taken for
  // granted. The function, the flag and the city use three of the four.
  luaL_checkstack(L, 4, "weather callback");
  // Lua's calling order: the function goes first, then its arguments from left to right.
  callback.PushInto(context);
  lua_pushboolean(L, failed);
  if (callerCity) {
    // Pushing the caller's own object keeps its identity, so a change the callback makes to the
    // city is seen by the script that asked.
    calvane::ScriptValue<LuaObject>::Push(L, *callerCity);
  } else {
    // The reference is only good during this call, while a script may keep its argument, hence a
    // new City that the script side owns.
    swigrt::PushOwned(L, new City(city));
  }
  // Two arguments, no results. The call is protected because the service's C++ code may be the
  // direct caller, and a script error must not unwind through it.
  LuaStateContext::ProtectedCall(context, 2, 0);
  lua_settop(L, top);
}

// (self, city, force, callback). Answers given before the service returns
// (cached, or downloads not allowed) hand the callback the caller's City.
int BeginGetForecast(lua_State* L) {
  // The arguments are read by hand from the stack: a typed function would receive the City but not
  // the script object around it, which an immediate answer has to pass back. Index 1 is the
  // service itself.
  AccuWeather& weather = swigrt::Self<AccuWeather>(L);
  // This reference points into the script's object, which the stack keeps alive until the function
  // returns.
  const City& city = swigrt::ReadReference<City>(L, 2);
  const bool force = calvane::ScriptValue<bool>::Read(L, 3);
  // Held as a LuaObject and not as a stack index, since the stack frame is gone by the time a
  // download answers.
  LuaObject callback = LuaObject::FromStack(L, 4);
  // The caller's City is held only while the service has not returned.
  auto callerCity = std::make_shared<LuaObject>(LuaObject::FromStack(L, 2));
  // Clears the shared handle when the function is left, also by an exception from the service. The
  // callback may be copied and stored, but its copies share one LuaObject through the pointer, so
  // emptying that object changes what they all see. Capturing the LuaObject by value would leave a
  // stored callback with a valid handle.
  struct EndOfCall {
    std::shared_ptr<LuaObject> city;
    ~EndOfCall() { *city = LuaObject(); }
  } endOfCall{callerCity};
  weather.BeginGetForecast(city, force, [callback, callerCity](bool failed, const City& answered) {
    // During the call the handle is valid and the caller's City is passed. After the return it has
    // been emptied, IsValid is false, and the null pointer makes CallBack copy the answered city
    // instead.
    CallBack(callback, failed, callerCity->IsValid() ? callerCity.get() : nullptr, answered);
  });
  return 0;
}
// The direct counterpart of BeginGetForecast: the result is returned and no callback is involved.
// The city, conditions and points that a script reads from it are parts of this one object.
swigrt::Counted<ForecastInfo> GetForecast(AccuWeather& weather, const City& city) {
  return {weather.GetForecast(city)};
}

// The form without a limit: the default is filled in here, so a script need not know it.
swigrt::Counted<CitiesDatabase::QueryResult> SearchCities(AccuWeather& weather, const BString& text) {
  return {weather.SearchCities(text, AccuWeather::kDefaultSearchLimit)};
}
swigrt::Counted<CitiesDatabase::QueryResult> SearchCitiesLimited(AccuWeather& weather, const BString& text,
                                                                 std::int32_t limit) {
  return {weather.SearchCities(text, limit)};
}
// The counts include the service object. A script's weather:SearchCities("Par") arrives with 2
// values and takes the default limit; weather:SearchCities("Par", 5) arrives with 3 and passes 5
// on.
int SearchCitiesOverloads(lua_State* L) {
  return swigrt::DispatchByCount(L, "AccuWeather_SearchCities",
                                 {{2, swigrt::MethodWrapper<AccuWeather, SearchCities>},
                                  {3, swigrt::MethodWrapper<AccuWeather, SearchCitiesLimited>}});
}
swigrt::Counted<CitiesDatabase::QueryResult> SearchCitiesInCountry(AccuWeather& weather, const BString& text,
                                                                   const BString& country) {
  return {weather.SearchCitiesInCountry(text, country, AccuWeather::kDefaultSearchLimit)};
}
swigrt::Counted<CitiesDatabase::QueryResult> SearchCitiesInCountryLimited(AccuWeather& weather, const BString& text,
                                                                          const BString& country, std::int32_t limit) {
  return {weather.SearchCitiesInCountry(text, country, limit)};
}
// One more value than SearchCities because of the country: 3 without a limit, 4 with one. The
// choice goes by count alone, so the third value is read as the country and a limit can only
// follow it.
int SearchCitiesInCountryOverloads(lua_State* L) {
  return swigrt::DispatchByCount(L, "AccuWeather_SearchCitiesInCountry",
                                 {{3, swigrt::MethodWrapper<AccuWeather, SearchCitiesInCountry>},
                                  {4, swigrt::MethodWrapper<AccuWeather, SearchCitiesInCountryLimited>}});
}
// The rows of a country result are City objects too: its class has the city collection as a base,
// so scripts read both kinds of result in the same way.
swigrt::Counted<CitiesDatabase::CountryQueryResult> GetCountryList(AccuWeather& weather) {
  return {weather.GetCountryList()};
}
swigrt::Counted<CitiesDatabase::CountryQueryResult> SearchCountries(AccuWeather& weather, const BString& text) {
  return {weather.SearchCountries(text)};
}

// --- City ---
// The id is a boxed 64-bit integer: reading gives a copy, writing copies one in.
swigrt::Owned<std::int64_t> GetId(City& city) { return {new std::int64_t(city.id)}; }
// The box carries all 64 bits, whereas a Lua number held as a double is exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992. A null box leaves the old id in place.
void SetId(City& city, std::int64_t* id) {
  if (id) city.id = *id;
}

// --- ForecastInfo ---
swigrt::Owned<Services::Time> GetLastUpdate(ForecastInfo& info) { return {new Services::Time(info.lastUpdate)}; }
// Reading lastUpdate gives a separate Time, so changing that object does not touch the forecast
// until it is assigned back through here.
void SetLastUpdate(ForecastInfo& info, const Services::Time& time) { info.lastUpdate = time; }
// Returns the address of the member, not a copy: a script that sets a field of info.city changes
// the forecast itself. Dependent is what ties this inner pointer to the forecast's script object.
swigrt::Dependent<City> GetCity(ForecastInfo& info) { return {&info.city}; }
// Assigns into the existing member, so a city object read from this forecast earlier shows the new
// values afterwards.
void SetCity(ForecastInfo& info, const City& city) { info.city = city; }
swigrt::Dependent<CurrentConditions> GetCurrentConditions(ForecastInfo& info) { return {&info.currentConditions}; }
void SetCurrentConditions(ForecastInfo& info, const CurrentConditions& conditions) {
  info.currentConditions = conditions;
}
// The vector is given by address like the city, so points added or removed through it change the
// forecast.
swigrt::Dependent<Forecast> GetPoints(ForecastInfo& info) { return {&info.forecast}; }
// Copies all points into the same vector object; a script still holding the old list sees the new
// contents.
void SetPoints(ForecastInfo& info, const Forecast& points) { info.forecast = points; }

// --- vector_forecastpoint: points are copied in and out ---
struct ForecastAccess {
  using Vector = Forecast;
  using Index = std::int32_t;
  using In = const ForecastPoint&;
  static Forecast& Items(Forecast& points) { return points; }
  // A copy, because a vector moves its elements when it grows and a reference held by a script
  // would then dangle. A changed point reaches the forecast only when it is written back into the
  // vector.
  static ForecastPoint Out(const ForecastPoint& point) { return point; }
  static ForecastPoint Into(const ForecastPoint& point) { return point; }
  // max_size can lie beyond the 32-bit Index, so it goes out as a double.
  static double MaxSize(Forecast& points) { return static_cast<double>(points.max_size()); }
};

// --- collections and generators ---
// A share of the city itself: it stays readable after the generator is given
// another collection, and keeps the generator's userdata alive. Nil for a city
// that nothing shares.
swigrt::SharedItem<std::shared_ptr<City>> SharedCity(City* city) {
  // Locking the weak pointer gives an empty share for a city that no shared_ptr owns, such as the
  // member inside a ForecastInfo; shared_from_this would throw there. A null city takes the same
  // way out, so callers need no test of their own.
  return {city ? city->weak_from_this().lock() : nullptr};
}
swigrt::SharedItem<std::shared_ptr<City>> GetData(CityGenerator& generator, std::int32_t index) {
  return SharedCity(generator.GetData(index));
}
// When the generator has no city for the item and returns null, the script gets nil.
swigrt::SharedItem<std::shared_ptr<City>> GetDataForItem(CityGenerator& generator, molvo::Asset* item) {
  return SharedCity(generator.GetDataForItem(item));
}
// The smart pointer returned by GetCollection is a temporary, but it lives until the end of the
// return expression, so the bare pointer is still good while Counted is built.
swigrt::Counted<Cities> GetCollectionSwig(CityGenerator& generator) { return {generator.GetCollection().get()}; }
void SetCollectionSwig(CityGenerator& generator, Cities* collection) { generator.SetCollection(collection); }
// The movie is a reference and so must be given, while the collection is passed on as a pointer.
// The library name is taken by value so it can be moved into the generator.
swigrt::Owned<CityLibraryGenerator> NewLibraryGenerator(Cities* collection, molvo::Movie& movie, BString libraryName,
                                                        std::int32_t characterId) {
  return {new CityLibraryGenerator(collection, &movie, std::move(libraryName), characterId)};
}

// Methods whose arguments or results need wrapping go through the functions above; the others bind
// the C++ member directly. GetFocusIndex is reachable both as a method and as the attribute
// FocusIndex.
void DefineServiceClasses() {
  Class<AccuWeather>("AccuWeather", "Lumvik::Services::Weather::AccuWeather *")
      .Constructor(swigrt::FunctionWrapper<NewAccuWeather>)
      .Method<BeginGetForecast>("BeginGetForecast")
      .Method<GetForecast>("GetForecast")
      .Method<&AccuWeather::ClearCache>("ClearCache")
      .Method<SearchCitiesOverloads>("SearchCities")
      .Method<SearchCitiesInCountryOverloads>("SearchCitiesInCountry")
      .Method<GetCountryList>("GetCountryList")
      .Method<SearchCountries>("SearchCountries")
      .Method<&AccuWeather::GetCityFromCode>("GetCityFromCode")
      .Method<&AccuWeather::DownloadAllowed>("DownloadAllowed")
      .Method<&AccuWeather::DownloadWhenRoaming>("DownloadWhenRoaming")
      .Method<&AccuWeather::IsRoaming>("IsRoaming")
      .Method<&AccuWeather::CancelAllRequests>("CancelAllRequests")
      .Method<&AccuWeather::GetCountryLetterIndex>("GetCountryLetterIndex")
      .Method<&AccuWeather::GetCityLetterIndex>("GetCityLetterIndex")
      .Method<&AccuWeather::GetFocusIndex>("GetFocusIndex")
      .ReadOnly<&AccuWeather::GetFocusIndex>("FocusIndex");

  // GetId and GetLastUpdate hand these two types to scripts in boxes; they get a type name only,
  // with no methods or attributes from this module.
  swigrt::NameType<std::int64_t>("__int64 *");
  swigrt::NameType<Services::Time>("Lumvik::Services::Time *");
  Class<City> city("City", "Lumvik::Services::CitiesDatabase::City *");
  // Kept apart from AddFields because the id travels in a box and not as a plain value.
  city.Property<GetId, SetId>("id");
  AddFields<&City::cityName, &City::state, &City::country, &City::accuweatherCode, &City::latitude, &City::longitude>(
      city, {"cityName", "state", "country", "accuweatherCode", "latitude", "longitude"});
}

void DefineForecastClasses() {
  Class<CurrentConditions> conditions("CurrentConditions", "Lumvik::Services::Weather::CurrentConditions *");
  AddFields<&CurrentConditions::condition, &CurrentConditions::temperatureC, &CurrentConditions::temperatureF,
            &CurrentConditions::conditionString>(conditions,
                                                 {"condition", "temperatureC", "temperatureF", "conditionString"});

  Class<ForecastPoint> point("ForecastPoint", "Lumvik::Services::Weather::ForecastPoint *");
  // Thirteen fields against thirteen names. A new field belongs at the same place in both lists;
  // if two names were swapped, this would still compile and each attribute would read the other's
  // field.
  AddFields<&ForecastPoint::type, &ForecastPoint::condition, &ForecastPoint::highC, &ForecastPoint::highF,
            &ForecastPoint::lowC, &ForecastPoint::lowF, &ForecastPoint::windDirection, &ForecastPoint::windSpeedKPH,
            &ForecastPoint::windSpeedMPH, &ForecastPoint::UVIndex, &ForecastPoint::date, &ForecastPoint::dayOfWeek,
            &ForecastPoint::conditionString>(
      point, {"type", "condition", "highC", "highF", "lowC", "lowF", "windDirection", "windSpeedKPH", "windSpeedMPH",
              "UVIndex", "date", "dayOfWeek", "conditionString"});

  Class<ForecastInfo>("ForecastInfo", "Lumvik::Services::Weather::ForecastInfo *")
      .Property<GetLastUpdate, SetLastUpdate>("lastUpdate")
      .Property<GetCity, SetCity>("city")
      .Property<GetCurrentConditions, SetCurrentConditions>("currentConditions")
      .Property<GetPoints, SetPoints>("forecast");

  Class<Forecast> forecast("vector_forecastpoint", "std::vector<Lumvik::Services::Weather::ForecastPoint > *");
  swigrt::DefineVectorMethods<ForecastAccess>(forecast);

  // Only the enum types are named here; their values reach scripts through Constants().
  swigrt::Enumeration<Services::Weather::ForecastType>("ForecastType", "Lumvik::Services::Weather::ForecastType *");
  swigrt::Enumeration<Services::Weather::Condition>("Condition", "Lumvik::Services::Weather::Condition *");
  swigrt::Enumeration<Services::Weather::CompassDirection>("CompassDirection",
                                                           "Lumvik::Services::Weather::CompassDirection *");
}

// Inherited bases are listed again at each level: QueryResult names ICollectionNotify although
// Cities already does, and LibraryGeneratorCity repeats the four bases of its parent. GetItem is
// defined once, on the shared collection type.
void DefineCityCollections() {
  Class<Cities>("icollection_city", "ICollection<Lumvik::Services::CitiesDatabase::City > *")
      .Method<swigrt::CollectionItem<City>>("GetItem")
      .BaseClass<ICollectionNotify>();
  Class<CitiesDatabase::QueryResult>("QueryResult", "Lumvik::Services::CitiesDatabase::QueryResult *")
      .BaseClass<Cities, ICollectionNotify>();
  Class<CitiesDatabase::CountryQueryResult>("CountryQueryResult",
                                            "Lumvik::Services::CitiesDatabase::CountryQueryResult *")
      .BaseClass<Cities, ICollectionNotify>();

  // The generator base has no constructor, so scripts create a LibraryGeneratorCity instead. The
  // Collection attribute and the two Swig methods run the same pair of functions.
  Class<CityGenerator>("ItemGeneratorBaseCity", "molvo::ItemGeneratorBase<Lumvik::Services::CitiesDatabase::City > *")
      .BaseClass<molvo::IItemGenerator, molvo::IGenerator, molvo::IListFeed, ICollectionNotify>()
      .Method<GetData>("GetData")
      .Method<GetDataForItem>("GetDataForItem")
      .Method<GetCollectionSwig>("GetCollectionSwig")
      .Method<SetCollectionSwig>("SetCollectionSwig")
      .Property<GetCollectionSwig, SetCollectionSwig>("Collection");
  Class<CityLibraryGenerator>("LibraryGeneratorCity",
                              "molvo::LibraryGenerator<Lumvik::Services::CitiesDatabase::City > *")
      .Constructor(swigrt::FunctionWrapper<NewLibraryGenerator>)
      .BaseClass<CityGenerator, molvo::IItemGenerator, molvo::IGenerator, molvo::IListFeed, ICollectionNotify>();
  swigrt::Cast<CityLibraryGenerator, molvo::ILibraryGenerator>();
}

// The values are taken from the C++ enumerators, so scripts follow any renumbering. The using
// directive stays inside this function to keep short names such as Day, Hot and Rain out of the
// rest of the file.
swigrt::ConstantTable Constants() {
  using namespace Services::Weather;
  return {
      {"ForecastType", {{"Current", Current}, {"Day", Day}, {"Night", Night}, {"TwentyFourHour", TwentyFourHour}}},
      {"Condition",
       {{"Sunny", Sunny},
        {"MostlySunny", MostlySunny},
        {"PartlySunny", PartlySunny},
        {"IntermittentClouds", IntermittentClouds},
        {"HazySunshine", HazySunshine},
        {"MostlyCloudy", MostlyCloudy},
        {"Cloudy", Cloudy},
        {"Dreary", Dreary},
        {"Fog", Fog},
        {"Showers", Showers},
        {"MostlyCloudyWithShowers", MostlyCloudyWithShowers},
        {"PartlySunnyWithShowers", PartlySunnyWithShowers},
        {"Thunderstorms", Thunderstorms},
        {"MostlyCloudyWithThunderShowers", MostlyCloudyWithThunderShowers},
        {"PartlyCloudyWithThunderShowers", PartlyCloudyWithThunderShowers},
        {"Rain", Rain},
        {"Flurries", Flurries},
        {"MostlyCloudyWithFlurries", MostlyCloudyWithFlurries},
        {"PartlySunnyWithFlurries", PartlySunnyWithFlurries},
        {"Snow", Snow},
        {"MostlyCloudyWithSnow", MostlyCloudyWithSnow},
        {"Ice", Ice},
        {"Sleet", Sleet},
        {"FreezingRain", FreezingRain},
        {"RainAndSnow", RainAndSnow},
        {"Hot", Hot},
        {"Cold", Cold},
        {"Windy", Windy},
        {"NightClear", NightClear},
        {"NightMostlyClear", NightMostlyClear},
        {"NightPartlyCloudy", NightPartlyCloudy},
        {"NightIntermittentClouds", NightIntermittentClouds},
        {"NightHazy", NightHazy},
        {"NightMostlyCloudy", NightMostlyCloudy},
        {"NightPartlyCloudyWithShowers", NightPartlyCloudyWithShowers},
        {"NightMostlyCloudyWithShowers", NightMostlyCloudyWithShowers},
        {"NightPartlyCloudyWithThunderShowers", NightPartlyCloudyWithThunderShowers},
        {"NightMostlyCloudyWithThunderShowers", NightMostlyCloudyWithThunderShowers},
        {"NightMostlyCloudyWithFlurries", NightMostlyCloudyWithFlurries},
        {"NightMostlyCloudyWithMoreFlurries", NightMostlyCloudyWithMoreFlurries}}},
      {"CompassDirection",
       {{"North", North},
        {"East", East},
        {"South", South},
        {"West", West},
        {"NorthEast", NorthEast},
        {"SouthEast", SouthEast},
        {"SouthWest", SouthWest},
        {"NorthWest", NorthWest},
        {"NorthNorthEast", NorthNorthEast},
        {"EastNorthEast", EastNorthEast},
        {"EastSouthEast", EastSouthEast},
        {"SouthSouthEast", SouthSouthEast},
        {"SouthSouthWest", SouthSouthWest},
        {"WestSouthWest", WestSouthWest},
        {"WestNorthWest", WestNorthWest},
        {"NorthNorthWest", NorthNorthWest}}},
  };
}

// The static is built on the first call and reused afterwards, so the classes are defined once
// however many times the module is opened. If building throws, the static stays unset and the next
// call starts again.
const swigrt::ModuleDefinition& WeatherModule() {
  static const swigrt::ModuleDefinition module = [] {
    // The classes are defined before the list below is filled, so TypeOf meets types that already
    // have their names.
    DefineServiceClasses();
    DefineForecastClasses();
    DefineCityCollections();
    swigrt::ModuleDefinition definition{"weather_svc", {}, {}, swigrt::ConstantsOf(Constants())};
    // A class or enumeration added above must be listed here as well. out_param<bool> is the one
    // entry that this file does not define itself.
    definition.types = {swigrt::TypeOf<Services::Weather::ForecastType>(),
                        swigrt::TypeOf<Services::Weather::Condition>(),
                        swigrt::TypeOf<Services::Weather::CompassDirection>(),
                        swigrt::TypeOf<AccuWeather>(),
                        swigrt::TypeOf<City>(),
                        swigrt::TypeOf<CurrentConditions>(),
                        swigrt::TypeOf<ForecastPoint>(),
                        swigrt::TypeOf<ForecastInfo>(),
                        swigrt::TypeOf<Forecast>(),
                        swigrt::TypeOf<Cities>(),
                        swigrt::TypeOf<CitiesDatabase::QueryResult>(),
                        swigrt::TypeOf<CitiesDatabase::CountryQueryResult>(),
                        swigrt::TypeOf<CityGenerator>(),
                        swigrt::TypeOf<CityLibraryGenerator>(),
                        swigrt::TypeOf<out_param<bool>>()};
    return definition;
  }();
  return module;
}

// The definition is shared between calls; the table is made for the state that asks.
int OpenWeatherModule(lua_State* L) { return swigrt::OpenModuleTable(L, WeatherModule()); }

}  // namespace

int OpenWeather(lua_State* L) { return LuaGuarded<OpenWeatherModule>(L); }

void OpenCitiesDatabase(const ShellContext& shell) {
  try {
    // The CitiesDatabase object is a temporary that ends with this statement, yet the database
    // stays open: the open file does not belong to the object used to open it.
    CitiesDatabase().OpenDatabase();
  } catch (const std::exception& error) {
    LogLine(shell.logs.GetScopedLog(u"Weather"), 3, u"Could not open the cities database: ", error.what());
  }
}

}  // namespace Lumvik::Bindings
