// The contact properties the system knows (ContactPropertyID) and the field
// table that maps each to the store's property id and field name.
//
// Rows 68 and 69 are the store's named properties "QorFavoriteNumber" and
// "QorFavorite": their ids are 0 until the contacts database creates them
// (SetNamedPropertyId). An id may hold any 32-bit number (scripts make
// properties of any id); only ID to QorFavorite have rows, NumProperties
// stands for "no row". The table lives for the process; it is read and
// written on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/string/bstring.h"

namespace Lumvik::services::contacts {

enum ContactPropertyID : std::int32_t {
  ID = 0,
  Title,
  FirstName,
  MiddleName,
  LastName,
  NickName,
  Suffix,
  Picture,
  CompanyName,
  Department,
  JobTitle,
  FileAs,
  BusinessTelephoneNumber,
  BusinessFaxNumber,
  BusinessAddress,
  BusinessAddressStreet,
  BusinessAddressCity,
  BusinessAddressState,
  BusinessAddressPostalCode,
  BusinessAddressCountry,
  IMAddress1,
  EmailAddress1,
  MobileTelephoneNumber,
  Ringtone,
  WebPage,
  OfficeLocation,
  HomeTelephoneNumber,
  HomeAddress,
  HomeAddressStreet,
  HomeAddressCity,
  HomeAddressState,
  HomeAddressPostalCode,
  HomeAddressCountry,
  Categories,
  OtherAddress,
  OtherAddressStreet,
  OtherAddressCity,
  OtherAddressState,
  OtherAddressPostalCode,
  OtherAddressCountry,
  PagerNumber,
  CarTelephoneNumber,
  HomeFaxNumber,
  CompanyTelephoneNumber,
  BusinessTelephoneNumber2,
  HomeTelephoneNumber2,
  RadioTelephoneNumber,
  IMAddress2,
  IMAddress3,
  EmailAddress2,
  EmailAddress3,
  AssistantName,
  AssistantTelephoneNumber,
  Manager,
  GovernmentID,
  AccountName,
  CustomerID,
  Birthday,
  Anniversary,
  Spouse,
  Children,
  YomiFirstName,
  YomiLastName,
  YomiCompany,
  YomiFileAs,
  SMS,
  MMS,
  DisplayName,
  DefaultContactMethodID,
  QorFavorite,
  NumProperties,
};

// The fields by which a contact can be reached, in the chooser's order.
inline constexpr std::array<ContactPropertyID, 14> kContactMethods{
    MobileTelephoneNumber,
    HomeTelephoneNumber,
    BusinessTelephoneNumber,
    SMS,
    EmailAddress1,
    EmailAddress2,
    EmailAddress3,
    HomeTelephoneNumber2,
    BusinessTelephoneNumber2,
    PagerNumber,
    AssistantTelephoneNumber,
    CarTelephoneNumber,
    CompanyTelephoneNumber,
    RadioTelephoneNumber,
};

struct ContactField {
  std::uint32_t propertyId;  // 0: not available
  BString name;
};

// Whether `id` has a row of the table.
inline bool HasContactField(ContactPropertyID id) { return id >= ID && id < NumProperties; }
// The row of `id`; for an id without a row, a field without property id or name.
const ContactField& GetContactField(ContactPropertyID id);
// Records the id the store gave a named property (rows 68 and 69).
void SetNamedPropertyId(ContactPropertyID id, std::uint32_t propertyId);
// The row holding a store property id; nothing for 0 or an id of no row.
std::optional<ContactPropertyID> FindContactProperty(std::uint32_t propertyId);
// Whether `name` is the field name of a row (without regard to case, as the
// store reads field names); the empty name is none.
bool IsContactFieldName(std::u16string_view name);

}  // namespace Lumvik::services::contacts
