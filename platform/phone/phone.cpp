/*
 * Stands in for the phone's own screens: requests to show the log or place a call are recorded
 * while a test is recording, and a placed call is also written to the call log. PhoneMakeCall
 * records the raw request first, then checks the destination, and finally lets LogOutgoingCall
 * build the entry and store it through LogCall. The records live in one shared, locked state that
 * Control starts and resets.
 */
#include "platform/phone/phone.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/locale/system_time.h"
#include "platform/phone/call_log.h"
#include "platform/phone/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace phone {

namespace {

struct Records {
  std::vector<std::int32_t> callLogViews;
  std::vector<testing::PlacedCall> calls;
};

stand_in::StandIn<Records>& ThePhone() {
  static stand_in::StandIn<Records> phone;
  return phone;
}

// Keeps a null pointer apart from an empty text, which a plain string could not.
std::optional<std::u16string> Text(const char16_t* text) {
  return text ? std::optional<std::u16string>(text) : std::nullopt;
}

// The number the call goes to, without the caller-id code dialled before it.
std::u16string CalledNumber(std::u16string_view destination) {
  // At most one leading code is removed: "*31#5550" becomes "5550", while a code later in the text
  // stays.
  for (std::u16string_view code : {u"*31#", u"#31#"}) {
    if (destination.starts_with(code)) return std::u16string(destination.substr(code.size()));
  }
  return std::u16string(destination);
}

// An outgoing call starting now, as the phone logs a call it places.
wintypes::HRESULT LogOutgoingCall(const PHONEMAKECALLINFO& info) {
  LoggedCall call;
  winlocale::SYSTEMTIME now{};
  winlocale::GetSystemTime(&now);
  winlocale::SystemTimeToFileTime(&now, &call.start);
  // The call counts as zero seconds long, and its flags lack CALLLOG_CONNECTED and CALLLOG_ENDED.
  call.end = call.start;
  call.iom = IOM_OUTGOING;
  call.flags = CALLLOG_OUTGOING;
  call.number = CalledNumber(info.pszDestAddress);
  call.name = Text(info.pszCalledParty);
  return LogCall(call);
}

}  // namespace

wintypes::HRESULT PhoneShowCallLog(std::int32_t view) {
  auto phone = ThePhone().Lock();
  if (phone.Recording()) phone.test().callLogViews.push_back(view);
  return wintypes::S_OK;
}

wintypes::HRESULT PhoneMakeCall(const PHONEMAKECALLINFO* info) {
  if (!info) return wintypes::E_INVALIDARG;
  {
    // Recording precedes the destination check, so a refused request is seen by tests too. The
    // block ends the lock before the slower database work starts.
    auto phone = ThePhone().Lock();
    if (phone.Recording()) {
      phone.test().calls.push_back({info->cbSize, info->dwFlags, Text(info->pszDestAddress), Text(info->pszAppName),
                                    Text(info->pszCalledParty), Text(info->pszComment)});
    }
  }
  if (!info->pszDestAddress || !*info->pszDestAddress) return wintypes::E_INVALIDARG;
  return LogOutgoingCall(*info);
}

namespace testing {

Control::Control() { ThePhone().StartRecording(); }
Control::~Control() { ThePhone().Reset(); }
std::vector<std::int32_t> Control::CallLogViews() const { return ThePhone().Lock().test().callLogViews; }
std::vector<PlacedCall> Control::Calls() const { return ThePhone().Lock().test().calls; }

}  // namespace testing

}  // namespace phone
