// PoomContact: a contact of the store as the system sees it, bound to one
// store item (or to none until it is first stored), with a cache of the
// properties read from and written to it.
//
// Values read once stay cached (one cache entry per property) until the
// contact is detached; the picture is read from the store every time.
// Changed values stay cached and changed until a write succeeds, so a new
// contact collects its values until the database inserts it. Accessors
// come in pairs per field (GetFirstName/SetFirstName, ...); SMS, MMS and
// DisplayName are read-only. The picture is made into a texture once and
// kept (GetPicture); a picture stored later shows on contacts fetched
// afterwards. A contact is reached through its default contact method
// (ConnectVia: a call through the phone, an e-mail or SMS composer through
// messaging). Contacts throw nothing themselves (the
// constructor may, through PoomDatabase::Instance). Results and the
// database's events hold contacts in shared ownership, so whoever receives
// one may keep a share (shared_from_this); a contact whose item was deleted
// from the store keeps its cached values and reads nothing new. UI thread
// only; the database's lock covers writes made inside Insert and Update.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include <boost/date_time/gregorian/greg_date.hpp>

#include "foundation/script/event.h"
#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "platform/pim/pim.h"
#include "services/contacts/contact_field_table.h"
#include "services/contacts/contact_picture.h"
#include "services/contacts/contact_property.h"

namespace Lumvik::services::contacts {

enum GetPropertyResult { GetPropertySuccess = 0, GetPropertyFailed = 1 };
enum SetPropertyResult { SetPropertySuccess = 0, SetPropertyWriteFailed = 2, SetPropertyNullEntry = 3 };

// (accessor name, property) of the text fields that can be read and written.
// clang-format off
#define LUMVIK_CONTACT_TEXT_FIELDS(X)                                                                       \
  X(Title, Title)                                                                                           \
  X(FirstName, FirstName) X(MiddleName, MiddleName) X(LastName, LastName) X(NickName, NickName)             \
  X(Suffix, Suffix) X(CompanyName, CompanyName) X(Department, Department) X(JobTitle, JobTitle)             \
  X(FileAs, FileAs) X(BusinessTelephoneNumber, BusinessTelephoneNumber)                                     \
  X(BusinessFaxNumber, BusinessFaxNumber) X(BusinessAddress, BusinessAddress)                               \
  X(BusinessAddressStreet, BusinessAddressStreet) X(BusinessAddressCity, BusinessAddressCity)               \
  X(BusinessAddressState, BusinessAddressState) X(BusinessAddressPostalCode, BusinessAddressPostalCode)     \
  X(BusinessAddressCountry, BusinessAddressCountry) X(IM1Address, IMAddress1)                               \
  X(Email1Address, EmailAddress1) X(MobileTelephoneNumber, MobileTelephoneNumber) X(RingTone, Ringtone)     \
  X(WebPage, WebPage) X(OfficeLocation, OfficeLocation) X(HomeTelephoneNumber, HomeTelephoneNumber)         \
  X(HomeAddress, HomeAddress) X(HomeAddressStreet, HomeAddressStreet) X(HomeAddressCity, HomeAddressCity)   \
  X(HomeAddressState, HomeAddressState) X(HomeAddressPostalCode, HomeAddressPostalCode)                     \
  X(HomeAddressCountry, HomeAddressCountry) X(Categories, Categories) X(OtherAddress, OtherAddress)          \
  X(OtherAddressStreet, OtherAddressStreet) X(OtherAddressCity, OtherAddressCity)                           \
  X(OtherAddressState, OtherAddressState) X(OtherAddressPostalCode, OtherAddressPostalCode)                 \
  X(OtherAddressCountry, OtherAddressCountry) X(PagerNumber, PagerNumber)                                   \
  X(CarTelephoneNumber, CarTelephoneNumber) X(HomeFaxNumber, HomeFaxNumber)                                 \
  X(CompanyTelephoneNumber, CompanyTelephoneNumber) X(Business2TelephoneNumber, BusinessTelephoneNumber2)   \
  X(Home2TelephoneNumber, HomeTelephoneNumber2) X(RadioTelephoneNumber, RadioTelephoneNumber)               \
  X(IM2Address, IMAddress2) X(IM3Address, IMAddress3) X(Email2Address, EmailAddress2)                       \
  X(Email3Address, EmailAddress3) X(AssistantName, AssistantName)                                           \
  X(AssistantTelephoneNumber, AssistantTelephoneNumber) X(Manager, Manager) X(GovernmentID, GovernmentID)   \
  X(AccountName, AccountName) X(CustomerID, CustomerID) X(Spouse, Spouse) X(Children, Children)             \
  X(YomiFirstName, YomiFirstName) X(YomiLastName, YomiLastName) X(YomiCompany, YomiCompany)                 \
  X(YomiFileAs, YomiFileAs)
// clang-format on

#define LUMVIK_CONTACT_READ_ONLY_FIELDS(X) X(SMS, SMS) X(MMS, MMS) X(DisplayName, DisplayName)

class PoomContact : public std::enable_shared_from_this<PoomContact> {
 public:
  // Takes a reference to `item` (may be null); makes sure the database exists.
  explicit PoomContact(std::shared_ptr<pim::IItem> item = nullptr);
  virtual ~PoomContact();
  PoomContact(const PoomContact&) = delete;
  PoomContact& operator=(const PoomContact&) = delete;

  GetPropertyResult GetProps(const ContactPropertyCollection& properties);
  SetPropertyResult SetProps(const ContactPropertyCollection& properties);
  GetPropertyResult GetProps(std::span<ContactProperty* const> properties);
  SetPropertyResult SetProps(std::span<ContactProperty* const> properties);

#define LUMVIK_CONTACT_GETTER(Name, Id) \
  calvane::optional<BString> Get##Name() { return GetText(Id); }
#define LUMVIK_CONTACT_SETTER(Name, Id) \
  void Set##Name(BString value) { SetText(Id, std::move(value)); }
  LUMVIK_CONTACT_TEXT_FIELDS(LUMVIK_CONTACT_GETTER)
  LUMVIK_CONTACT_TEXT_FIELDS(LUMVIK_CONTACT_SETTER)
  LUMVIK_CONTACT_READ_ONLY_FIELDS(LUMVIK_CONTACT_GETTER)
#undef LUMVIK_CONTACT_GETTER
#undef LUMVIK_CONTACT_SETTER

  calvane::optional<boost::gregorian::date> GetBirthday() { return GetDate(Birthday); }
  calvane::optional<boost::gregorian::date> GetAnniversary() { return GetDate(Anniversary); }
  void SetBirthday(boost::gregorian::date value) { SetDate(Birthday, value); }
  void SetAnniversary(boost::gregorian::date value) { SetDate(Anniversary, value); }

  // The picture as a texture, made from the stored picture on first use;
  // nothing when there is none or it cannot be made (the next call tries again).
  calvane::optional<ContactPicture> GetPicture();
  // Stores the picture file at device path `path`, the smaller side brought
  // to 256 when a side is above it, as JPEG: 0, or 2 on any failure.
  long SetPictureByPath(BString path);

  // The stored default method, else the first method with a value, else
  // MobileTelephoneNumber.
  ContactPropertyID GetDefaultContactMethodID();
  // Makes one of kContactMethods the contact's default method; other ids change nothing.
  void SetDefaultContactMethod(ContactPropertyID id);
  // Calls the number or opens the composer for the address of `id`
  // (DefaultContactMethodID: the default method); false when `id` is no
  // method or holds no value.
  bool ConnectVia(ContactPropertyID id);

  bool IsQorFavoriteScript();
  void SetQorFavorite(bool value);
  // The object identifier in decimal; "-1" when no item is bound.
  BString GetIDForLua();
  // The platform's contact card and editor, owned by the shell's main window.
  void ShowDetails();
  void EditDetails();
  // Deletes the item; the contact is detached when that succeeded.
  // E_INVALIDARG without an item.
  wintypes::HRESULT Delete();
  // Writes the changed properties into `item` (else the bound one) and saves
  // it; binds an unbound contact to `item` on success.
  wintypes::HRESULT WriteProps(std::shared_ptr<pim::IItem> item = nullptr);
  // Drops the cache and the item.
  void Detach();

  const std::shared_ptr<pim::IItem>& GetItem() const { return m_Item; }

  // Fired by nothing in the system; scripts may connect to it.
  calvane::event<void()> ContactChanged;

 private:
  calvane::optional<BString> GetText(ContactPropertyID id);
  calvane::optional<boost::gregorian::date> GetDate(ContactPropertyID id);
  void SetText(ContactPropertyID id, BString value);
  void SetDate(ContactPropertyID id, boost::gregorian::date value);
  // Reads one property through GetProps.
  ContactProperty Read(ContactPropertyID id);
  void WriteOne(ContactProperty& property);
  wintypes::HRESULT Fetch(std::span<const ContactPropertyID> ids, std::map<ContactPropertyID, ContactValue>& values);
  wintypes::HRESULT ReadStream(pim::PropId id, ByteArray& bytes);
  wintypes::HRESULT WriteStream(pim::IItem& item, pim::PropId id, const ByteArray& bytes);

  std::shared_ptr<pim::IItem> m_Item;
  std::map<ContactPropertyID, std::unique_ptr<ContactProperty>> m_Cache;
  ContactPicture m_Picture;
};

// The size a picture of width x height is stored at: the smaller side
// brought to 256 (enlarged too) when a side is above 256, else unchanged.
// Nothing for a zero side or a result with a side above 2048.
std::optional<std::pair<std::uint32_t, std::uint32_t>> StoredPictureSize(std::uint32_t width, std::uint32_t height);

}  // namespace Lumvik::services::contacts

// Events hand contacts to script handlers as objects of the contacts module's
// class, each holding a share of its contact.
template <>
struct calvane::ScriptType<Lumvik::services::contacts::PoomContact>
    : calvane::ScriptTypeSlot<Lumvik::services::contacts::PoomContact> {};
