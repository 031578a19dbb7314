// The contacts service as page scripts see it: the database singleton and
// its events, contact conditions, counted results and list generators over
// contacts and properties, the contact with its property family, pictures,
// contact methods and favourite flag, and property collections (the
// generator faces, events, conditions and optional texts are the core
// module's).

#include <string>

#include "app/launch/shell_context.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/shared_object.h"
#include "foundation/log/log_line.h"
#include "platform/lua/guard.h"
#include "services/contacts/poom_database.h"
#include "services/contacts/poom_where_condition.h"
#include "services/database/exception.h"
#include "swig/contacts_database/contacts_database_module.h"
#include "swig/core/record_family_bindings.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using swigrt::Counted;
using swigrt::Owned;
using namespace services::contacts;
using ContactDatabaseFace = database::IDatabase<PoomContact>;
using ContactResult = database::IQueryResult<PoomContact>;
using Properties = ICollection<ContactProperty>;
using OptionalDate = calvane::optional<boost::gregorian::date>;
using OptionalPicture = calvane::optional<ContactPicture>;

// The result of deleting a contact, as scripts hold it.
struct HResult {
  // A struct of its own gives the type registry a distinct C++ type to carry the name "HRESULT *";
  // a bare HRESULT is just an integer type and would be indistinguishable from other numbers.
  wintypes::HRESULT value;
};

// --- the database ---
// The database is the process's singleton: it lives until exit.
swigrt::UntilExit<PoomDatabase> DatabaseInstance() { return {&PoomDatabase::Instance()}; }

// A text that starts with a number names that object identifier ("42abc" is 42).
Owned<PoomContact> GetContactByID(PoomDatabase& database, BString id) {
  // toLong comes back disengaged when the text gives no number. That case answers with a null
  // contact and the database is not asked at all.
  const calvane::optional<long> oid = id.toLong();
  if (!oid) return {nullptr};
  // The identifier is unsigned, so a negative number wraps: -1 is looked up as 4294967295.
  // release() passes the contact from the database's smart pointer to the script's handle, which
  // then has to free it; a null result stays null.
  return {database.GetContactByID(static_cast<std::uint32_t>(oid.value)).release()};
}
Owned<PoomContact> GetContactByNumber(PoomDatabase& database, BString number) {
  return {database.GetContactByNumber(std::move(number)).release()};
}
Owned<PoomContact> PickContact(PoomDatabase& database, bool chooseContactMethod) {
  return {database.PickContact(chooseContactMethod).release()};
}

// Both pointers are handed on as they come. A null sort is an accepted argument, as WarmUpContacts
// shows by passing one; the result goes to the script as a counted share.
Counted<ContactResult> Select(ContactDatabaseFace& database, database::IWhereCondition* where,
                              database::ISortBy* sort) {
  return {database.Select(where, sort)};
}
// Insert, Delete and Update take the contact by reference and pass on its address, so the database
// receives a real object from these three. The database's own number is returned unchanged for the
// script to judge.
std::int32_t Insert(ContactDatabaseFace& database, PoomContact& contact) { return database.Insert(&contact); }
std::int32_t Delete(ContactDatabaseFace& database, PoomContact& contact) { return database.Delete(&contact); }
std::int32_t Update(ContactDatabaseFace& database, PoomContact& contact) { return database.Update(&contact); }

// The interface carries Select, Insert, Delete and Update, and PoomDatabase names it as its base
// class. A script therefore calls those four on the handle from ContactDatabase_Instance, although
// the PoomDatabase rows do not list them.
void DefineDatabase() {
  // Without a destructor, a script handle typed as the interface cannot free the database behind
  // it; the object is the same singleton that PoomDatabase handles point to.
  Class<ContactDatabaseFace>("IDatabasePoomContact", "Lumvik::database::IDatabase<PoomContact > *")
      .Destructor(nullptr)
      .Method<Select>("Select")
      .Method<Insert>("Insert")
      .Method<Delete>("Delete")
      .Method<Update>("Update");
  Class<PoomDatabase>("ContactDatabase", "PoomDatabase *")
      .Destructor(nullptr)  // the process's singleton
      .BaseClass<ContactDatabaseFace>()
      .Method<GetContactByID>("GetContactByID")
      .Method<GetContactByNumber>("GetContactByNumber")
      .Method<&PoomDatabase::SaveNumberToContact>("SaveNumberToContact")
      .Method<PickContact>("PickContact")
      .Event<&PoomDatabase::OnContactChanged>("OnContactChanged")
      .Event<&PoomDatabase::OnContactCreated>("OnContactCreated")
      .Event<&PoomDatabase::OnContactDeleted>("OnContactDeleted");
  Class<PoomWhereCondition>("ContactWhereCondition", "PoomWhereCondition *")
      .Constructor(swigrt::ConstructShared<PoomWhereCondition>)  // shared, so the core module's Join can take it
      .BaseClass<database::IWhereCondition>();
  Class<PoomSortBy>("ContactSortBy", "PoomSortBy *").BaseClass<database::ISortBy>();
}

// --- collections, results and generators ---
void DefineCollections() {
  // One call registers the contact collection, the query result and both generator classes from
  // this set of names. ContactsDatabaseModule later picks up the same four through AddFamilyTypes,
  // so the two calls belong together.
  DefineRecordFamily<PoomContact>({"ICollectionPoomContact",
                                   "ICollection<PoomContact > *",
                                   "IQueryResultPoomContact",
                                   "Lumvik::database::IQueryResult<PoomContact > *",
                                   {"ItemGeneratorBasePoomContact", "molvo::ItemGeneratorBase<PoomContact > *",
                                    "LibraryGeneratorPoomContact", "molvo::LibraryGenerator<PoomContact > *"}});
  // Properties have a collection and generators but no query result, so they are registered piece
  // by piece instead of through DefineRecordFamily. The matching types are listed by hand and
  // through GeneratorPairTypes in ContactsDatabaseModule.
  Class<Properties>("icollection_contactproperty", "ICollection<ContactProperty > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<ContactProperty>>("GetItem");
  molvo::DefineGeneratorPair<ContactProperty>(
      {"ItemGeneratorBaseContactProperty", "molvo::ItemGeneratorBase<ContactProperty > *",
       "LibraryGeneratorContactProperty", "molvo::LibraryGenerator<ContactProperty > *"});
}

// --- properties and their collections ---
// Properties are counted: a collection and the script share them.
// Any whole number is an id (NumProperties names "no property"); a contact
// finds nothing for an id without a row of the table and refuses to write it.
Counted<ContactProperty> NewProperty(std::int32_t id) {
  // The number is cast to the enumeration without a range check, and a new property is made on
  // each call. Wrapping it in ContactPropertyPtr at once means that the count, not the script's
  // handle alone, decides when it is freed.
  return {ContactPropertyPtr(new ContactProperty(static_cast<ContactPropertyID>(id)))};
}
// Unlike DatabaseInstance, this makes a new, empty collection on each call. Two scripts that call
// ContactPropertyCollection_CreateInstance do not share what they add.
Counted<ContactPropertyCollection> NewPropertyCollection() {
  return {boost::intrusive_ptr<ContactPropertyCollection>(new ContactPropertyCollection)};
}
std::int32_t GetCount(ContactPropertyPtrCollection& properties) { return properties.GetCount(); }
// The raw pointer from the script is wrapped in a ContactPropertyPtr, which gives the collection
// its own share. A property that was added stays alive when the script drops its handle.
void AddProperty(ContactPropertyPtrCollection& properties, ContactProperty* property) {
  properties.AddItem(ContactPropertyPtr(property));
}

// The test is for the exact type held, with no conversion. A property holding a long 5 answers
// true to IsLong and false to IsUnsignedLong, even though 5 would fit both.
template <class T>
bool Holds(ContactProperty& property) {
  return property.Get<T>() != nullptr;
}
// A getter of another kind than the value holds fails with std::bad_variant_access.
template <class T>
T ValueOf(ContactProperty& property) {
  // The value is returned as a copy, so a script that changes a returned date or byte array leaves
  // the property as it was. A script picks the getter by asking the matching Is method first: a
  // long 5 read with GetUnsignedLong throws and does not convert.
  return std::get<T>(property.GetValue());
}
// The identifier leaves as a plain number, the same form as the ContactPropertyID constants, so a
// script can compare the two directly.
std::int32_t GetPropertyID(ContactProperty& property) { return property.GetID(); }
bool HasValue(ContactProperty& property) { return !property.IsEmpty(); }
// A double holds each 32-bit unsigned value exactly. 4294967295 arrives in the script as that
// number, where a cast to a signed 32-bit integer would turn it into -1.
double GetUnsignedLong(ContactProperty& property) { return static_cast<double>(ValueOf<unsigned long>(property)); }
double GetLong(ContactProperty& property) { return static_cast<double>(ValueOf<long>(property)); }

// The three collection classes form a chain: the interface offers GetItem, the pointer collection
// adds counting and adding, and ContactPropertyCollection adds clearing. Each level names its
// bases so that a function asking for a lower level accepts a handle of a higher one.
void DefineProperties() {
  Class<ContactProperty>("ContactProperty", "ContactProperty *")
      .Constructor(swigrt::FunctionWrapper<NewProperty>)
      .Method<GetPropertyID>("GetPropertyID")
      .Method<Holds<unsigned long>>("IsUnsignedLong")
      .Method<Holds<long>>("IsLong")
      .Method<Holds<boost::gregorian::date>>("IsDate")
      .Method<Holds<BString>>("IsString")
      .Method<Holds<ByteArray>>("IsByteArray")
      .Method<Holds<bool>>("IsBool")
      .Method<HasValue>("HasValue")
      .Method<GetUnsignedLong>("GetUnsignedLong")
      .Method<GetLong>("GetLong")
      .Method<ValueOf<boost::gregorian::date>>("GetDate")
      .Method<ValueOf<BString>>("GetString")
      .Method<ValueOf<ByteArray>>("GetByteArray")
      .Method<ValueOf<bool>>("GetBool");
  // AddItem here and AddProperty on the derived class are bound to the same function, so both
  // names add in the same way and share the property in the same way.
  Class<ContactPropertyPtrCollection>("simpleptrcollection_contactproperty",
                                      "Lumvik::SimplePtrCollection<ContactProperty > *")
      .BaseClass<Properties, ICollectionNotify>()
      .Method<GetCount>("GetCount")
      .Method<swigrt::CollectionItem<ContactProperty>>("GetItem")
      .Method<AddProperty>("AddItem");
  // No constructor is registered for this class. Scripts get an instance from the module function
  // ContactPropertyCollection_CreateInstance, which returns it already counted.
  Class<ContactPropertyCollection>("ContactPropertyCollection", "ContactPropertyCollection *")
      .BaseClass<ContactPropertyPtrCollection, Properties, ICollectionNotify>()
      .Method<AddProperty>("AddProperty")
      .Method<&ContactPropertyCollection::ClearEmptyProperties>("ClearEmptyProperties");
  // Registered without methods: a script can take a byte array from GetByteArray and hold it, but
  // this class gives it no way to look inside.
  Class<ByteArray>("ByteArray", "ByteArray *");
}

// --- pictures and other values ---
Owned<molvo::SPTextureResource> GetTexture(ContactPicture& picture) {
  // The texture resource is put in a new heap object owned by the script's handle. GetUV does the
  // same with its rectangle, so reading the Texture or UV attribute twice gives two separate
  // objects.
  return {new molvo::SPTextureResource(picture.GetTexture())};
}
Owned<molvo::RectF> GetUV(ContactPicture& picture) { return {new molvo::RectF(picture.GetUV())}; }
bool PictureHasValue(OptionalPicture& picture) { return picture.engaged; }
// The value is copied without a look at `engaged`, so a script has to ask HasValue first. The copy
// belongs to the script and does not depend on the optional it came from.
Owned<ContactPicture> PictureValue(OptionalPicture& picture) { return {new ContactPicture(picture.value)}; }

void DefineValues() {
  // Dates and delete results get a type name here but no class, so nothing in this function gives
  // their handles methods. The name is what lets the functions returning them label the handle.
  swigrt::NameType<OptionalDate>("calvane::optional<boost::gregorian::date > *");
  swigrt::NameType<HResult>("HRESULT *");
  Class<ContactPicture>("ContactPicture", "ContactPicture *")
      .Method<GetTexture>("GetTexture")
      .ReadOnly<GetTexture>("Texture")
      .Method<GetUV>("GetUV")
      .ReadOnly<GetUV>("UV");
  Class<OptionalPicture>("optionalcontactpicture", "calvane::optional<ContactPicture > *")
      .Method<PictureHasValue>("HasValue")
      .Method<PictureValue>("GetValue");
  // These rows register the enumeration types only. The named values for ContactPropertyID come
  // from PropertyIdConstants; no such table is built here for the two result enumerations.
  swigrt::Enumeration<ContactPropertyID>("ContactPropertyID", "ContactPropertyID *");
  swigrt::Enumeration<SetPropertyResult>("SetPropertyResult", "SetPropertyResult *");
  swigrt::Enumeration<GetPropertyResult>("GetPropertyResult", "GetPropertyResult *");
}

// --- the contact ---
// Attributes carry the property's name, except these two rows.
constexpr const char* AttributeName(ContactPropertyID id, const char* propertyName) {
  // The exceptions concern the attribute alone. With BusinessAddressPostalCode the script reads
  // `BusinessPostalCode`, while the constant keeps the long name; an id such as Title falls
  // through and is returned as it came.
  if (id == BusinessAddressPostalCode) return "BusinessPostalCode";
  if (id == Ringtone) return "RingTone";
  return propertyName;
}

// The handle is not null even when the contact has no birthday: the missing date is expressed by
// the optional inside it. GetAnniversary and GetPicture follow the same pattern.
Owned<OptionalDate> GetBirthday(PoomContact& contact) { return {new OptionalDate(contact.GetBirthday())}; }
Owned<OptionalDate> GetAnniversary(PoomContact& contact) { return {new OptionalDate(contact.GetAnniversary())}; }
// The setter takes a plain date, whereas the getter hands out an optional. The Birthday attribute
// therefore has one type when read and another when assigned, and the same holds for the
// anniversary pair.
void SetBirthday(PoomContact& contact, const boost::gregorian::date& day) { contact.SetBirthday(day); }
void SetAnniversary(PoomContact& contact, const boost::gregorian::date& day) { contact.SetAnniversary(day); }
Owned<OptionalPicture> GetPicture(PoomContact& contact) { return {new OptionalPicture(contact.GetPicture())}; }
// The outcome is returned as a plain number, so a failed call shows in the return value and a
// script that ignores it will not notice.
std::int32_t SetPictureByPath(PoomContact& contact, BString path) {
  return static_cast<std::int32_t>(contact.SetPictureByPath(std::move(path)));
}
std::int32_t GetDefaultContactMethodID(PoomContact& contact) { return contact.GetDefaultContactMethodID(); }
// The cast accepts any whole number, as NewProperty does; deciding whether the id can be a contact
// method is left to the contact. ConnectVia passes its id on in the same way.
void SetDefaultContactMethod(PoomContact& contact, std::int32_t id) {
  contact.SetDefaultContactMethod(static_cast<ContactPropertyID>(id));
}
bool ConnectVia(PoomContact& contact, std::int32_t id) {
  return contact.ConnectVia(static_cast<ContactPropertyID>(id));
}
// The collection is passed by reference, so the contact works on the script's own properties and
// not on copies. A script adds the properties it wants, calls GetProps and then reads the values
// from the same objects.
std::int32_t GetProps(PoomContact& contact, ContactPropertyCollection& properties) {
  return contact.GetProps(properties);
}
std::int32_t SetProps(PoomContact& contact, ContactPropertyCollection& properties) {
  return contact.SetProps(properties);
}
// The code is wrapped in a new HResult that the script owns. Deleting the contact in the store
// does not free the script's PoomContact handle.
Owned<HResult> DeleteContact(PoomContact& contact) { return {new HResult{contact.Delete()}}; }

// The class object is kept in a local variable because its rows come from three places: two macro
// expansions over the field lists and the handwritten chain after them.
void DefineContact() {
  Class<PoomContact> contact("PoomContact", "PoomContact *");
// Methods are named after Name, the attribute after Id. A row whose Id is Ringtone passes the text
// "Ringtone" to AttributeName and gets the attribute `RingTone`, so renaming either part of a row
// changes what scripts see.
#define LUMVIK_BIND_TEXT(Name, Id)                     \
  contact.Method<&PoomContact::Get##Name>("Get" #Name) \
      .Method<&PoomContact::Set##Name>("Set" #Name)    \
      .Property<&PoomContact::Get##Name, &PoomContact::Set##Name>(AttributeName(Id, #Id));
// The attribute takes the text of Id directly and bypasses AttributeName, so the two renamed
// attributes would not be renamed if their rows moved to the read-only list.
#define LUMVIK_BIND_READ_ONLY(Name, Id) \
  contact.Method<&PoomContact::Get##Name>("Get" #Name).ReadOnly<&PoomContact::Get##Name>(#Id);
  LUMVIK_CONTACT_TEXT_FIELDS(LUMVIK_BIND_TEXT)
  LUMVIK_CONTACT_READ_ONLY_FIELDS(LUMVIK_BIND_READ_ONLY)
#undef LUMVIK_BIND_TEXT
#undef LUMVIK_BIND_READ_ONLY
  contact.Method<&PoomContact::GetIDForLua>("GetIDForLua")
      .ReadOnly<&PoomContact::GetIDForLua>("ID")
      .Method<GetPicture>("GetPicture")
      .Method<SetPictureByPath>("SetPictureByPath")
      .Method<GetBirthday>("GetBirthday")
      .Method<SetBirthday>("SetBirthday")
      .Property<GetBirthday, SetBirthday>("Birthday")
      .Method<GetAnniversary>("GetAnniversary")
      .Method<SetAnniversary>("SetAnniversary")
      .Property<GetAnniversary, SetAnniversary>("Anniversay")
      .Method<GetDefaultContactMethodID>("GetDefaultContactMethodID")
      .Method<SetDefaultContactMethod>("SetDefaultContactMethod")
      .Property<GetDefaultContactMethodID, SetDefaultContactMethod>("DefaultContactMethodID")
      .Method<&PoomContact::IsQorFavoriteScript>("IsQorFavoriteScript")
      .Method<&PoomContact::SetQorFavorite>("SetQorFavorite")
      .Property<&PoomContact::IsQorFavoriteScript, &PoomContact::SetQorFavorite>("IsQorFavorite")
      .Method<GetProps>("GetProps")
      .Method<SetProps>("SetProps")
      .Method<ConnectVia>("ConnectVia")
      .Method<&PoomContact::ShowDetails>("ShowDetails")
      .Method<&PoomContact::EditDetails>("EditDetails")
      .Method<DeleteContact>("Delete")
      .Event<&PoomContact::ContactChanged>("ContactChanged");
}

// clang-format off
#define LUMVIK_CONTACT_PROPERTY_IDS(X) \
  X(ID) X(Title) X(FirstName) X(MiddleName) X(LastName) X(NickName) X(Suffix) X(Picture) X(CompanyName) \
  X(Department) X(JobTitle) X(FileAs) X(BusinessTelephoneNumber) X(BusinessFaxNumber) X(BusinessAddress) \
  X(BusinessAddressStreet) X(BusinessAddressCity) X(BusinessAddressState) X(BusinessAddressPostalCode) \
  X(BusinessAddressCountry) X(IMAddress1) X(EmailAddress1) X(MobileTelephoneNumber) X(Ringtone) X(WebPage) \
  X(OfficeLocation) X(HomeTelephoneNumber) X(HomeAddress) X(HomeAddressStreet) X(HomeAddressCity) \
  X(HomeAddressState) X(HomeAddressPostalCode) X(HomeAddressCountry) X(Categories) X(OtherAddress) \
  X(OtherAddressStreet) X(OtherAddressCity) X(OtherAddressState) X(OtherAddressPostalCode) \
  X(OtherAddressCountry) X(PagerNumber) X(CarTelephoneNumber) X(HomeFaxNumber) X(CompanyTelephoneNumber) \
  X(BusinessTelephoneNumber2) X(HomeTelephoneNumber2) X(RadioTelephoneNumber) X(IMAddress2) X(IMAddress3) \
  X(EmailAddress2) X(EmailAddress3) X(AssistantName) X(AssistantTelephoneNumber) X(Manager) X(GovernmentID) \
  X(AccountName) X(CustomerID) X(Birthday) X(Anniversary) X(Spouse) X(Children) X(YomiFirstName) \
  X(YomiLastName) X(YomiCompany) X(YomiFileAs) X(SMS) X(MMS) X(DisplayName) X(DefaultContactMethodID) \
  X(QorFavorite) X(NumProperties)
// clang-format on

swigrt::ConstantTable PropertyIdConstants() {
// Each row becomes a pair of text and value, for example {"Title", Title}. The list is separate
// from the enumeration, so a new property id reaches scripts only once it has a row there too.
#define LUMVIK_PROPERTY_VALUE(Name) {#Name, Name},
  return {{"ContactPropertyID", {LUMVIK_CONTACT_PROPERTY_IDS(LUMVIK_PROPERTY_VALUE)}}};
#undef LUMVIK_PROPERTY_VALUE
}

std::vector<swig_lua_method> ModuleFunctions() {
  return {{"ContactDatabase_Instance", swigrt::FunctionWrapper<DatabaseInstance>},
          {"ContactPropertyCollection_CreateInstance", swigrt::FunctionWrapper<NewPropertyCollection>}};
}

// The static is built on the first call and later calls return the same object, so the Define
// functions do not run again when the module is opened once more.
const swigrt::ModuleDefinition& ContactsDatabaseModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineDatabase();
    DefineCollections();
    DefineProperties();
    DefineValues();
    DefineContact();
    // The list also names types this file returns but does not define, such as the texture
    // resource and the rectangle from ContactPicture. A new class or returned type needs an entry
    // here as well as its Define row.
    swigrt::ModuleDefinition definition{
        "contacts_database_svc",
        {swigrt::TypeOf<ContactDatabaseFace>(), swigrt::TypeOf<PoomDatabase>(), swigrt::TypeOf<PoomWhereCondition>(),
         swigrt::TypeOf<PoomSortBy>(), swigrt::TypeOf<Properties>(), swigrt::TypeOf<ContactProperty>(),
         swigrt::TypeOf<ContactPropertyPtrCollection>(), swigrt::TypeOf<ContactPropertyCollection>(),
         swigrt::TypeOf<ByteArray>(), swigrt::TypeOf<ContactPicture>(), swigrt::TypeOf<OptionalPicture>(),
         swigrt::TypeOf<ContactPropertyID>(), swigrt::TypeOf<SetPropertyResult>(), swigrt::TypeOf<GetPropertyResult>(),
         swigrt::TypeOf<OptionalDate>(), swigrt::TypeOf<HResult>(), swigrt::TypeOf<molvo::SPTextureResource>(),
         swigrt::TypeOf<molvo::RectF>()},
        ModuleFunctions(),
        swigrt::ConstantsOf(PropertyIdConstants()),
        swigrt::ReadOnlyAssignment::RunsTheSetter};
    // The contact family and the property generators were registered by DefineCollections; their
    // types are appended afterwards because templates supply them and the list above does not name
    // them.
    AddFamilyTypes<PoomContact>(definition);
    for (swig_type_info* type : molvo::GeneratorPairTypes<ContactProperty>()) definition.types.push_back(type);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, ContactsDatabaseModule()); }

}  // namespace

int OpenContactsDatabase(lua_State* L) { return LuaGuarded<OpenModule>(L); }

void WarmUpContacts(const ShellContext& shell) {
  using namespace services::contacts;
  const auto log = shell.logs.GetScopedLog(u"Contacts");
  // The log and the owner window are static settings, made before Instance() is called below, so
  // the database already has both when the query runs.
  PoomDatabase::SetLog(log);
  PoomDatabase::SetOwnerWindow(shell.window);
  try {
    PoomWhereCondition favourites;
    // The field name is taken from the contact field table by id, so the query uses the same name
    // as the rest of the contacts code. The condition selects contacts whose QorFavorite equals
    // true.
    favourites.SetCondition(GetContactField(QorFavorite).name, database::Equals, true);
    // The result is dropped because the query is run for its effect on the store, not for its
    // rows. No order is asked for, hence the null sort.
    PoomDatabase::Instance().Select(&favourites, nullptr);
  } catch (const Exception& failure) {
    // Only this exception type is caught; any other kind leaves the function and reaches whoever
    // runs the start steps.
    LogLine(log, 3, "The contacts store did not open: ", failure.GetMessage().view());
  }
}

}  // namespace Lumvik::Bindings
