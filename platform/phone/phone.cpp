#include "platform/phone/phone.h"

#include <optional>
#include <string>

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

std::optional<std::u16string> Text(const char16_t* text) {
  return text ? std::optional<std::u16string>(text) : std::nullopt;
}

}  // namespace

wintypes::HRESULT PhoneShowCallLog(std::int32_t view) {
  auto phone = ThePhone().Lock();
  if (phone.Recording()) phone.test().callLogViews.push_back(view);
  return wintypes::S_OK;
}

wintypes::HRESULT PhoneMakeCall(const PHONEMAKECALLINFO* info) {
  if (!info) return wintypes::E_INVALIDARG;
  auto phone = ThePhone().Lock();
  if (phone.Recording()) {
    phone.test().calls.push_back({info->cbSize, info->dwFlags, Text(info->pszDestAddress), Text(info->pszAppName),
                                  Text(info->pszCalledParty), Text(info->pszComment)});
  }
  return wintypes::S_OK;
}

namespace testing {

Control::Control() { ThePhone().StartRecording(); }
Control::~Control() { ThePhone().Reset(); }
std::vector<std::int32_t> Control::CallLogViews() const { return ThePhone().Lock().test().callLogViews; }
std::vector<PlacedCall> Control::Calls() const { return ThePhone().Lock().test().calls; }

}  // namespace testing

}  // namespace phone
