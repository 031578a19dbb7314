// How a contact is reached: its default contact method and ConnectVia.
#include <algorithm>
#include <array>

#include "platform/mapi/mapi.h"
#include "platform/phone/phone.h"
#include "platform/registry/registry.h"
#include "services/contacts/poom_contact.h"
#include "services/contacts/poom_database.h"

namespace Lumvik::services::contacts {

namespace {

// Together with kMessageMethods this holds the same fourteen ids as kContactMethods. ConnectVia
// only asks whether an id is in a list, so the order here has no effect; a method added to one
// list must go into the others as well.
constexpr std::array<ContactPropertyID, 10> kCallMethods{
    BusinessTelephoneNumber, MobileTelephoneNumber,    HomeTelephoneNumber,      PagerNumber,
    CarTelephoneNumber,      CompanyTelephoneNumber,   BusinessTelephoneNumber2, HomeTelephoneNumber2,
    RadioTelephoneNumber,    AssistantTelephoneNumber,
};
constexpr std::array<ContactPropertyID, 4> kMessageMethods{EmailAddress1, EmailAddress2, EmailAddress3, SMS};

// The order in which a contact without a stored default is reached.
constexpr std::array<ContactPropertyID, 14> kFallbackOrder{
    MobileTelephoneNumber,
    HomeTelephoneNumber,
    BusinessTelephoneNumber,
    HomeTelephoneNumber2,
    BusinessTelephoneNumber2,
    CompanyTelephoneNumber,
    AssistantTelephoneNumber,
    PagerNumber,
    CarTelephoneNumber,
    RadioTelephoneNumber,
    SMS,
    EmailAddress1,
    EmailAddress2,
    EmailAddress3,
};

template <std::size_t N>
bool IsOneOf(const std::array<ContactPropertyID, N>& ids, ContactPropertyID id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool SendsCallerId() {
  std::uint32_t send = 0;
  const auto result = winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, u"ControlPanel\\Phone", u"SendCallID", &send);
  // A setting that cannot be read counts as off.
  return !wintypes::Failed(result) && send != 0;
}

// The call and the composer report success to the caller whatever they answer.
void LogUnchecked(const char16_t* what) {
  Log::IScopedLog* log = PoomDatabase::GetLog();
  if (log && log->IsEnabled(3)) *log->CreateStream(3) << what << u"\n";
}

void PlaceCall(const BString& number, const calvane::optional<BString>& displayName) {
  // With the setting on, 123 is dialled as *31#123. The call record takes raw pointers, so both
  // strings are kept in locals that outlive PhoneMakeCall.
  const std::u16string destination =
      (SendsCallerId() ? std::u16string(u"*31#") : std::u16string()) + std::u16string(number.view());
  const std::u16string calledParty = displayName ? std::u16string(displayName.value.view()) : std::u16string();
  phone::PHONEMAKECALLINFO call;
  call.cbSize = phone::kMakeCallRecordSize;
  call.dwFlags = phone::PMCF_DEFAULT;
  call.pszDestAddress = destination.c_str();
  call.pszCalledParty = displayName ? calledParty.c_str() : nullptr;
  if (wintypes::Failed(phone::PhoneMakeCall(&call))) LogUnchecked(u"Placing the call failed");
}

void ComposeMessage(ContactPropertyID id, const BString& address, const calvane::optional<BString>& fileAs) {
  BString to = address;
  // With the file-as name Ann and the address X the recipient becomes "Ann" <X>; without a name
  // the bare address is used.
  if (fileAs) to.format(u"\"%s\" <%s>", fileAs.value, address);
  const std::u16string recipient(to.view());
  mapi::MAILCOMPOSEFIELDS compose;
  compose.cbSize = mapi::kComposeRecordSize;
  compose.pszTo = recipient.c_str();
  if (id == SMS) {
    compose.dwFlags = mapi::MCF_ACCOUNT_IS_TRANSPORT;
    compose.pszAccount = u"SMS";
  }
  if (wintypes::Failed(mapi::MailComposeMessage(&compose))) LogUnchecked(u"Opening the composer failed");
}

}  // namespace

// The stored default is a store property id, not a ContactPropertyID, so it is translated back
// through the field table. It counts only when the row found is a contact method: a stored
// 0x0081001F leads to Title and is passed over. Then the first method in kFallbackOrder that has a
// value is taken.
ContactPropertyID PoomContact::GetDefaultContactMethodID() {
  const ContactProperty stored = Read(DefaultContactMethodID);
  if (const unsigned long* propertyId = stored.Get<unsigned long>()) {
    const auto row = FindContactProperty(static_cast<std::uint32_t>(*propertyId));
    if (row && IsOneOf(kContactMethods, *row)) return *row;
  }
  ContactPropertyCollection methods;
  for (ContactPropertyID method : kFallbackOrder) methods.AddItem(ContactPropertyPtr(new ContactProperty(method)));
  // One call fetches all the uncached methods together. Its result is not needed: properties that
  // could not be read stay Empty, and if none has a value the mobile number is the answer.
  GetProps(methods);
  for (std::int32_t i = 0; i < methods.GetCount(); ++i) {
    if (!methods.GetItem(i)->IsEmpty()) return methods.GetItem(i)->GetID();
  }
  return MobileTelephoneNumber;
}

bool PoomContact::ConnectVia(ContactPropertyID id) {
  // This must come before the list tests, since DefaultContactMethodID itself is in neither list.
  if (id == DefaultContactMethodID) id = GetDefaultContactMethodID();
  if (!IsOneOf(kCallMethods, id) && !IsOneOf(kMessageMethods, id)) return false;
  const calvane::optional<BString> value = GetText(id);
  // Also covers the mobile number given as a last resort for a contact that has no method at all.
  if (!value) return false;
  if (IsOneOf(kCallMethods, id)) {
    PlaceCall(value.value, GetDisplayName());
  } else {
    ComposeMessage(id, value.value, GetFileAs());
  }
  return true;
}

}  // namespace Lumvik::services::contacts
