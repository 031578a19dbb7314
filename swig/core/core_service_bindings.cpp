// The small services as scripts see them: the settings store, time values,
// timers, shell locations, the digit function, file downloads and placing a
// phone call.
#include <cstdint>

#include "foundation/binding/binding.h"
#include "foundation/timer/timer.h"
#include "platform/phone/phone.h"
#include "platform/text/utf.h"
#include "services/http/http_file_downloader.h"
#include "services/shell/shell.h"
#include "services/store/store.h"
#include "services/time/time_value.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Services {

// The decimal digits of script numbers.
struct NumberUtilities {
  // The digit of `number` at `position` (1 is the units; 0 and below count
  // as 1); negative numbers give negative digits. No 32-bit number has a
  // digit beyond position 10: 0 there.
  static std::int32_t GetDigit(std::int32_t number, std::int16_t position) {
    // The largest 32-bit number, 2147483647, has ten digits. The test also bounds the loop below:
    // a position can be as high as 32767, and the power of ten would leave the 64-bit range long
    // before that.
    if (position > 10) return 0;
    // 64 bits are needed at position 10, where divisor * 10 is 10000000000 and no longer fits in
    // 32.
    std::int64_t divisor = 1;
    // Runs position - 1 times, so position 3 gives 100. For position 1, 0 or a negative one it
    // does not run and the divisor stays 1, the units.
    for (int power = 1; power < position; ++power) divisor *= 10;
    // The remainder drops the digits above the wanted one and the division drops those below. For
    // 4725 at position 3: 4725 % 1000 is 725, and 725 / 100 is 7. With -4725 both steps truncate
    // toward zero and give -7.
    return static_cast<std::int32_t>((number % (divisor * 10)) / divisor);
  }
};

}  // namespace Lumvik::Services

namespace Lumvik::Bindings {

namespace {

using calvane::timer;
using Services::Shell;
using Services::Store;
using Services::Time;
using Services::HTTP::HttpFileDownloader;
using swigrt::Class;
using swigrt::Owned;

// --- Store ---
swigrt::EventFace GetValueChangedEvent(Store& store, std::int32_t lifetime, BString key) {
  // The lifetime is passed on as a plain number; scripts take it from the Lifetime constants. The
  // key is moved, since the wrapper's copy is not needed again.
  return {store.GetValueChangedEvent(lifetime, std::move(key))};
}

// --- Time ---
// A number (or a numeric string) selects the options form, other values the format text.
template <class Options>
BString FormatTime(lua_State* L, BString (Time::*byOptions)(Options) const,
                   BString (Time::*byFormat)(const BString&) const, const char* wrapper) {
  // The count includes the time object, so exactly one argument is accepted. The wrapper text
  // names the function in the error.
  if (lua_gettop(L) != 2) swigrt::ThrowNoMatchingOverload(wrapper);
  const Time& time = swigrt::Self<Time>(L);
  // lua_isnumber also accepts strings that read as numbers, so a format text such as "1" is taken
  // as option 1 and never reaches the format form. The number is cast to the enumeration without a
  // range test.
  if (lua_isnumber(L, 2))
    return (time.*byOptions)(static_cast<Options>(calvane::ScriptValue<std::int32_t>::Read(L, 2)));
  return (time.*byFormat)(calvane::ScriptValue<BString>::Read(L, 2));
}
int GetTimeString(lua_State* L) {
  // The same member name is passed twice on purpose: the parameter types of FormatTime pick the
  // options overload for the first and the text overload for the second. Options has to be given
  // explicitly, because it cannot be deduced from an overloaded name.
  calvane::ScriptValue<BString>::Push(
      L, FormatTime<Services::TimeFormatOptions>(L, &Time::GetTimeString, &Time::GetTimeString, "Time_GetTimeString"));
  return 1;
}
int GetDateString(lua_State* L) {
  // Works as GetTimeString does, with the date options.
  calvane::ScriptValue<BString>::Push(
      L, FormatTime<Services::DateFormatOptions>(L, &Time::GetDateString, &Time::GetDateString, "Time_GetDateString"));
  return 1;
}

// The native comparison is static and takes two times; here the first becomes the object the
// script calls it on. The three wider forms below add years, months and days in that order and
// leave the parts not given to Time::IsSameDay.
bool IsSameDay(Time& time, const Time& other) { return Time::IsSameDay(time, other); }
bool IsSameDayYears(Time& time, const Time& other, std::int32_t years) { return Time::IsSameDay(time, other, years); }
bool IsSameDayMonths(Time& time, const Time& other, std::int32_t years, std::int32_t months) {
  return Time::IsSameDay(time, other, years, months);
}
bool IsSameDayDays(Time& time, const Time& other, std::int32_t years, std::int32_t months, std::int32_t days) {
  return Time::IsSameDay(time, other, years, months, days);
}
int IsSameDayDispatch(lua_State* L) {
  // Counted with the object in front: time:IsSameDay(other) has 2 values and the full form with
  // years, months and days has 5. Months cannot be given without years, nor days without months.
  return swigrt::DispatchByCount(L, "Time_IsSameDay",
                                 {{2, swigrt::MethodWrapper<Time, IsSameDay>},
                                  {3, swigrt::MethodWrapper<Time, IsSameDayYears>},
                                  {4, swigrt::MethodWrapper<Time, IsSameDayMonths>},
                                  {5, swigrt::MethodWrapper<Time, IsSameDayDays>}});
}

// This getter and the four after it fix the answer at a 32-bit integer, and each serves both a
// method and an attribute.
std::int32_t GetYear(Time& time) { return time.GetYear(); }
std::int32_t GetMonth(Time& time) { return time.GetMonth(); }
std::int32_t GetDay(Time& time) { return time.GetDay(); }
std::int32_t GetHour(Time& time) { return time.GetHour(); }
std::int32_t GetMinute(Time& time) { return time.GetMinute(); }
// The answer is static in Time, so it does not depend on the object it is asked on.
bool GetIsTwentyFourHour(Time&) { return Time::GetIsTwentyFourHour(); }
// The 64-bit value is put in an object of its own on the heap, which the script then owns, and not
// turned into a Lua number. Its type name is given by the NameType line for std::int64_t in
// DefineClasses.
Owned<std::int64_t> GetFileTimeInt64(Time& time) {
  return {new std::int64_t(static_cast<std::int64_t>(time.GetFileTimeInt64()))};
}
// The time is copied to the heap so that it outlives this call; the script becomes its owner.
Owned<Time> GetNow() { return {new Time(Time::GetNow())}; }
std::int32_t GetMinutesBetween(const Time& a, const Time& b) { return Time::GetMinutesBetweenTheseTwoTimes(a, b); }

// --- timer: the interval is the script's number itself, raw 16.16 ---
Owned<timer> NewTimer(calvane::Fixed16 interval) { return {new timer(interval.raw)}; }
// The context is moved into the timer, which then holds the script's value.
Owned<timer> NewTimerWithContext(calvane::Fixed16 interval, LuaObject context) {
  return {new timer(interval.raw, std::move(context))};
}
int ConstructTimer(lua_State* L) {
  // The constructor guards its own body, as it is handed to the class as a raw Lua function. No
  // object stands in front yet, so the counts 1 and 2 are the script's arguments alone: the
  // interval, then the context.
  return CallLuaGuarded(L, [L] {
    return swigrt::DispatchByCount(
        L, "new_timer", {{1, swigrt::FunctionWrapper<NewTimer>}, {2, swigrt::FunctionWrapper<NewTimerWithContext>}});
  });
}
calvane::Fixed16 GetInterval(timer& t) { return {t.GetInterval()}; }
// Raw in and raw out, with no scaling on either side: an interval of 1 in 16.16 is raw 65536.
void SetInterval(timer& t, calvane::Fixed16 interval) { t.SetInterval(interval.raw); }
// The timer is itself the event, so the face is made from its own address and not from a member.
swigrt::EventFace OnElapsed(timer& t) { return {&t}; }

// --- Shell ---
void NavigateToLocation(std::int32_t location, BString commandLine) { Shell::NavigateTo(location, commandLine); }
// Without a command line the shell is given an empty text.
void NavigateToOnlyLocation(std::int32_t location) { Shell::NavigateTo(location, BString()); }
void NavigateToApplication(BString application, BString commandLine) { Shell::NavigateTo(application, commandLine); }
// Argument count alone cannot decide here, since two of the three forms take two arguments, so the
// choice is made by hand and not with DispatchByCount.
int ShellNavigateTo(lua_State* L) {
  const int count = lua_gettop(L);
  if (count == 1) return swigrt::FunctionWrapper<NavigateToOnlyLocation>(L);
  // Must come before the plain test for two arguments, which would otherwise take locations as
  // well. A first argument that is a string of digits also counts as a number and selects the
  // location form.
  if (count == 2 && lua_isnumber(L, 1)) return swigrt::FunctionWrapper<NavigateToLocation>(L);
  if (count == 2) return swigrt::FunctionWrapper<NavigateToApplication>(L);
  // Reached with no argument or with more than two. The call throws, which is why no return
  // follows.
  swigrt::ThrowNoMatchingOverload("Shell_NavigateTo");
}
// The face of an event that lives until exit has no owner to depend on.
swigrt::UntilExit<calvane::detail::ILuaEvent> GetOnNavigateTo() { return {&Shell::OnNavigateTo()}; }

// --- NumberUtilities ---
std::int32_t GetDigit(std::int32_t number, std::int32_t position) {
  return Services::NumberUtilities::GetDigit(number, static_cast<std::int16_t>(position));
}

// --- HttpFileDownloader ---
Owned<HttpFileDownloader> NewDownloader(const calvane::WebURL& web, const calvane::URL& file) {
  return {new HttpFileDownloader(web, file)};
}
// The two forms differ just in the context; both hand the new downloader to the script as its
// owner.
Owned<HttpFileDownloader> NewDownloaderWithContext(const calvane::WebURL& web, const calvane::URL& file,
                                                   LuaObject context) {
  return {new HttpFileDownloader(web, file, std::move(context))};
}
int ConstructDownloader(lua_State* L) {
  return CallLuaGuarded(L, [L] {
    // As with the timer, no object is counted: web address and file make 2, the context makes 3.
    return swigrt::DispatchByCount(
        L, "new_HttpFileDownloader",
        {{2, swigrt::FunctionWrapper<NewDownloader>}, {3, swigrt::FunctionWrapper<NewDownloaderWithContext>}});
  });
}
// Handed over as an owned 64-bit object, in the same way as the file time, so the script gets a
// copy of the ID.
Owned<std::uint64_t> GetRequestID(HttpFileDownloader& downloader) {
  return {new std::uint64_t(downloader.GetRequestID())};
}
// The flag lives in the request; scripts have always read false here.
bool GetOnlyDownloadIfModified(HttpFileDownloader&) { return false; }

// --- PhoneMakeCall: the texts as the script gave them; a number is no text ---
int PhoneMakeCall(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 1 && count != 2) swigrt::ThrowNoMatchingOverload("PhoneMakeCall");
  // Yields no value for anything that is not a Lua string. This keeps a missing text, which
  // becomes a null pointer below, apart from an empty one, which becomes a pointer to an empty
  // text.
  auto text = [L](int index) -> std::optional<std::u16string> {
    // lua_type is strict, whereas lua_isstring would accept numbers too and lua_tostring would
    // then change the number on the stack into a string.
    if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
    // The text is read as a C string, so it ends at the first zero byte.
    return text::Utf8ToUtf16(lua_tostring(L, index));
  };
  // Both texts have to stay in this function's scope until PhoneMakeCall returns, because the
  // record below holds bare pointers into them.
  const std::optional<std::u16string> number = text(1);
  // The count is tested first, so with a single argument index 2 is not looked at and the name
  // stays absent.
  const std::optional<std::u16string> name = count == 2 ? text(2) : std::nullopt;
  phone::PHONEMAKECALLINFO call;
  call.cbSize = phone::kMakeCallRecordSize;
  call.dwFlags = phone::PMCF_DEFAULT;
  // A first argument that is no string does not stop the call; the address is then null, and the
  // phone function is called all the same.
  call.pszDestAddress = number ? number->c_str() : nullptr;
  call.pszCalledParty = name ? name->c_str() : nullptr;
  // The outcome is not passed on: the script gets no return value.
  phone::PhoneMakeCall(&call);
  return 0;
}

// Gives the classes their constructors, methods and attributes; the global functions are added
// afterwards in DefineServiceClasses.
void DefineClasses() {
  // Has no constructor, so scripts cannot make a store of their own through this class.
  Class<Store>("Store", "Lumvik::Services::Store *")
      .Method<&Store::SetStringValue>("SetStringValue")
      .Method<&Store::GetStringValue>("GetStringValue")
      .Method<&Store::SetIntValue>("SetIntValue")
      .Method<&Store::GetIntValue>("GetIntValue")
      .Method<GetValueChangedEvent>("GetValueChangedEvent");

  // IsValid is the attribute, so the method form carries the name IsValidScript. The IsToday
  // family exists as methods alone, while the calendar parts can be read either way.
  Class<Time>("Time", "Lumvik::Services::Time *")
      .Constructor(swigrt::Construct<Time>)
      .Method<GetTimeString>("GetTimeString")
      .Method<GetDateString>("GetDateString")
      .Method<&Time::IsToday>("IsToday")
      .Method<&Time::IsWithinTwentyFourHours>("IsWithinTwentyFourHours")
      .Method<&Time::IsYesterday>("IsYesterday")
      .Method<&Time::IsWithinLastWeek>("IsWithinLastWeek")
      .Method<IsSameDayDispatch>("IsSameDay")
      .Method<GetYear>("GetYear")
      .Method<GetMonth>("GetMonth")
      .Method<GetDay>("GetDay")
      .Method<GetHour>("GetHour")
      .Method<GetMinute>("GetMinute")
      .Method<&Time::GetIsAM>("GetIsAM")
      .Method<&Time::GetIsPM>("GetIsPM")
      .Method<&Time::IsValid>("IsValidScript")
      .Method<GetIsTwentyFourHour>("GetIsTwentyFourHour")
      .Method<GetFileTimeInt64>("GetFileTimeInt64")
      .Method<&Time::ToUTC>("ToUTC")
      .Method<&Time::ToLocal>("ToLocal")
      .ReadOnly<GetYear>("Year")
      .ReadOnly<GetMonth>("Month")
      .ReadOnly<GetDay>("Day")
      .ReadOnly<GetHour>("Hour")
      .ReadOnly<GetMinute>("Minute")
      .ReadOnly<&Time::GetIsAM>("IsAM")
      .ReadOnly<&Time::GetIsPM>("IsPM")
      .ReadOnly<&Time::IsValid>("IsValid")
      .ReadOnly<GetIsTwentyFourHour>("IsTwentyFourHour");
  // Names the type of the object that GetFileTimeInt64 hands out; it has no methods.
  swigrt::NameType<std::int64_t>("__int64 *");

  // Both interval and context can be used as attributes or through their methods. OnElapsed is
  // read-only because it is a face of the timer itself.
  Class<timer>("timer", "calvane::timer *")
      .Constructor(ConstructTimer)
      .Method<&timer::Start>("Start")
      .Method<&timer::Stop>("Stop")
      .Method<GetInterval>("GetInterval")
      .Method<SetInterval>("SetInterval")
      .Method<&timer::GetContext>("GetContext")
      .Method<&timer::SetContext>("SetContext")
      .Property<GetInterval, SetInterval>("interval")
      .Property<&timer::GetContext, &timer::SetContext>("context")
      .ReadOnly<OnElapsed>("OnElapsed");

  // Shell and NumberUtilities are classes without methods; what they offer stands among the global
  // functions as Shell_... and NumberUtilities_....
  Class<Shell>("Shell", "Lumvik::Services::Shell *");
  Class<Services::NumberUtilities>("NumberUtilities", "Lumvik::Services::NumberUtilities *");

  // OnlyDownloadIfModified pairs the fixed getter above with the native setter, so writing it
  // reaches the downloader while reading it back still gives false.
  Class<HttpFileDownloader>("HttpFileDownloader", "Lumvik::Services::HTTP::HttpFileDownloader *")
      .Constructor(ConstructDownloader)
      .Method<&HttpFileDownloader::StartDownload>("StartDownload")
      .Method<&HttpFileDownloader::StopDownload>("StopDownload")
      .Method<GetRequestID>("GetRequestID")
      .Method<&HttpFileDownloader::GetWebURL>("GetWebURL")
      .Method<&HttpFileDownloader::GetFileURL>("GetFileURL")
      .Method<&HttpFileDownloader::GetContext>("GetContext")
      .Method<&HttpFileDownloader::SetContext>("SetContext")
      .Method<GetOnlyDownloadIfModified>("GetOnlyDownloadIfModified")
      .Method<&HttpFileDownloader::SetOnlyDownloadIfModified>("SetOnlyDownloadIfModified")
      .Property<&HttpFileDownloader::GetContext, &HttpFileDownloader::SetContext>("Context")
      .Property<GetOnlyDownloadIfModified, &HttpFileDownloader::SetOnlyDownloadIfModified>("OnlyDownloadIfModified")
      .Event<&HttpFileDownloader::OnCompletion>("OnCompletion");
  // The text lists two names for one type, so signatures that speak of a RequestID and those that
  // speak of the plain 64-bit integer meet here.
  swigrt::NameType<std::uint64_t>("unsigned __int64 *|Lumvik::Services::HTTP::RequestID *");

  swigrt::Enumeration<Services::Lifetime>("Lifetime", "Lumvik::Services::Lifetime *");
  swigrt::Enumeration<Services::TimeFormatOptions>("TimeFormatOptions", "Lumvik::Services::TimeFormatOptions *");
  swigrt::Enumeration<Services::DateFormatOptions>("DateFormatOptions", "Lumvik::Services::DateFormatOptions *");
  swigrt::Enumeration<Services::ShellLocation>("ShellLocation", "Lumvik::Services::ShellLocation *");
  swigrt::Enumeration<Services::HTTP::FileDownloadStatus>("FileDownloadStatus",
                                                          "Lumvik::Services::HTTP::FileDownloadStatus *");
}

}  // namespace

// Adds both the types and the global functions of the small services to the module.
void DefineServiceClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  // Has to follow the types named in DefineClasses, including the two boxed 64-bit integers, which
  // are easy to miss because they have no class.
  for (swig_type_info* type :
       {swigrt::TypeOf<Store>(), swigrt::TypeOf<Time>(), swigrt::TypeOf<std::int64_t>(), swigrt::TypeOf<timer>(),
        swigrt::TypeOf<Shell>(), swigrt::TypeOf<Services::NumberUtilities>(), swigrt::TypeOf<HttpFileDownloader>(),
        swigrt::TypeOf<std::uint64_t>(), swigrt::TypeOf<Services::Lifetime>(),
        swigrt::TypeOf<Services::TimeFormatOptions>(), swigrt::TypeOf<Services::DateFormatOptions>(),
        swigrt::TypeOf<Services::ShellLocation>(), swigrt::TypeOf<Services::HTTP::FileDownloadStatus>()}) {
    module.types.push_back(type);
  }
  // Apart from PhoneMakeCall the names follow the Class_Function pattern. Static functions of
  // Shell that need no adapting are bound directly; the others go through the wrappers above,
  // which choose a form or settle who owns the answer.
  module.functions.insert(module.functions.end(),
                          {{"NumberUtilities_GetDigit", swigrt::FunctionWrapper<GetDigit>},
                           {"Time_GetMinutesBetweenTheseTwoTimes", swigrt::FunctionWrapper<GetMinutesBetween>},
                           {"Time_GetNow", swigrt::FunctionWrapper<GetNow>},
                           {"Shell_NavigateTo", swigrt::FunctionWrapper<ShellNavigateTo>},
                           {"Shell_ComposeMessage", swigrt::FunctionWrapper<&Shell::ComposeMessage>},
                           {"Shell_PickPicture", swigrt::FunctionWrapper<&Shell::PickPicture>},
                           {"Shell_HaveDRMRightsToFile", swigrt::FunctionWrapper<&Shell::HaveDRMRightsToFile>},
                           {"Shell_GetOnNavigateTo", swigrt::FunctionWrapper<GetOnNavigateTo>},
                           {"PhoneMakeCall", swigrt::FunctionWrapper<PhoneMakeCall>}});
}

}  // namespace Lumvik::Bindings
