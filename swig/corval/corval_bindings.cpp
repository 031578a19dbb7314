// The Corval edition as page scripts see it: the edition's status values, the
// content-download wrapper with its categories, collections and list
// generators (whose faces and events are the core module's), the photo
// upload status and the operator's programs.
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "molvo/include/GeneratorBindings.h"
#include "operators/corval/corval.h"
#include "operators/corval/corval_downloads.h"
#include "operators/corval/corval_status.h"
#include "platform/lua/guard.h"
#include "swig/corval/corval_module.h"
#include "swig/machine_status/machine_status_module.h"
#include "swig/machine_status/registryvalue_classes.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using namespace Operators::Corval;
using Categories = ICollection<CorvalCategory>;
using ClockTypeValue = Services::RegistryValue<unsigned int, ClockTypes::Value>;

// Goes from base to derived: MachineStatus, then the clock type's registry value, then
// CorvalStatus, which names the first as its base.
void DefineStatus() {
  DefineMachineStatusClass();  // the base, with its values
  DefineRegistryValueClass<ClockTypeValue>(
      "registryvalue_unsignedint_clocktypes_value",
      "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Operators::Corval::ClockTypes::Value > *");
  // The properties hand out the status object's member values through DependentValue, named by
  // member pointer. A new value needs a member in CorvalStatus and one line here.
  Class<CorvalStatus>("CorvalStatus", "Lumvik::Operators::Corval::CorvalStatus *")
      .Constructor(swigrt::Construct<CorvalStatus>)
      .BaseClass<Services::MachineStatus>()
      .ReadOnly<DependentValue<&CorvalStatus::ClockType>>("ClockType")
      .ReadOnly<DependentValue<&CorvalStatus::AnalogXPosition>>("AnalogXPosition")
      .ReadOnly<DependentValue<&CorvalStatus::AnalogYPosition>>("AnalogYPosition")
      .ReadOnly<DependentValue<&CorvalStatus::DigitalXPosition>>("DigitalXPosition")
      .ReadOnly<DependentValue<&CorvalStatus::DigitalYPosition>>("DigitalYPosition")
      .ReadOnly<DependentValue<&CorvalStatus::CallPlanPath>>("CallPlanPath")
      .ReadOnly<DependentValue<&CorvalStatus::CallPlanArguments>>("CallPlanArguments")
      .ReadOnly<DependentValue<&CorvalStatus::DeviceStatusPath>>("DeviceStatusPath")
      .ReadOnly<DependentValue<&CorvalStatus::DeviceStatusArguments>>("DeviceStatusArguments")
      .ReadOnly<DependentValue<&CorvalStatus::HomeSettingsPath>>("HomeSettingsPath")
      .ReadOnly<DependentValue<&CorvalStatus::HomeSettingsArguments>>("HomeSettingsArguments")
      .ReadOnly<DependentValue<&CorvalStatus::SearchPath>>("SearchPath")
      .ReadOnly<DependentValue<&CorvalStatus::SearchArguments>>("SearchArguments")
      .ReadOnly<DependentValue<&CorvalStatus::RecentEventsPath>>("RecentEventsPath")
      .ReadOnly<DependentValue<&CorvalStatus::RecentEventsArguments>>("RecentEventsArguments");
}

// --- categories and their collections ---
BString GetCategoryName(CorvalCategory& category) { return category.Name; }
// Text getters return a BString by value, so the script's string object is separate from the
// category's field.
BString GetCategoryIcon(CorvalCategory& category) { return category.Icon; }
std::int32_t GetCategoryId(CorvalCategory& category) { return category.Id; }
BString GetThumbnailIcon(CorvalCategory& category) { return category.ThumbnailIcon; }
BString GetThumbnailTitle(CorvalCategory& category) { return category.ThumbnailTitle; }
BString GetThumbnailCopyright(CorvalCategory& category) { return category.ThumbnailCopyright; }
bool GetThumbnailIsNew(CorvalCategory& category) { return category.ThumbnailIsNew; }

// Takes the concrete collection, so the count is registered on SimpleCollectionCorvalCategory and
// not on the ICollection class.
std::int32_t GetCount(CorvalCategoryCollection& categories) { return categories.GetCount(); }
void AddItem(CorvalCategoryCollection& categories, const CorvalCategory& category) {
  categories.AddItem(category);
  // Announced after the insertion, so a listener that reads the collection already finds the item.
  // The index is the new last one: adding to three categories makes the count 4 and reports (3,
  // 1), and the first addition to an empty collection reports (0, 1).
  categories.ItemsInserted.Invoke(categories.GetCount() - 1, 1);
}
// Gives scripts an empty collection to fill with AddItem. It is counted, not owned outright, so a
// generator holding its own count can keep it after the script's object goes.
swigrt::Counted<CorvalCategoryCollection> NewCollection() {
  return {CorvalCategoryCollectionPtr(new CorvalCategoryCollection)};
}
// The script gets a count on the collection the wrapper answers, so its object does not rely on
// the wrapper staying alive.
swigrt::Counted<CorvalCategoryCollection> GetCategories(CorvalDownloadsWrapper& downloads) {
  return {downloads.GetCategories()};
}

void DefineDownloads() {
  // No constructor is registered: scripts read categories they are given and do not make them
  // here. The fields are exposed as getter methods, not as properties.
  Class<CorvalCategory>("CorvalCategory", "Lumvik::Operators::Corval::CorvalCategory *")
      .Method<GetCategoryName>("GetCategoryName")
      .Method<GetCategoryIcon>("GetCategoryIcon")
      .Method<GetCategoryId>("GetCategoryId")
      .Method<GetThumbnailIcon>("GetThumbnailIcon")
      .Method<GetThumbnailTitle>("GetThumbnailTitle")
      .Method<GetThumbnailCopyright>("GetThumbnailCopyright")
      .Method<GetThumbnailIsNew>("GetThubmnailIsNew");  // the scripts' spelling
  Class<Categories>("ICollectionCorvalCategory", "ICollection<Lumvik::Operators::Corval::CorvalCategory > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<CorvalCategory>>("GetItem");
  // GetItem is not registered again here; it comes from the Categories base, while counting and
  // adding belong to this class.
  Class<CorvalCategoryCollection>("SimpleCollectionCorvalCategory",
                                  "Lumvik::SimpleCollection<Lumvik::Operators::Corval::CorvalCategory > *")
      .Constructor(swigrt::FunctionWrapper<NewCollection>)
      .BaseClass<Categories, ICollectionNotify>()
      .Method<GetCount>("GetCount")
      .Method<AddItem>("AddItem");
  // The definition gives the pair its script names; CorvalModule must still append the pair's
  // types to the module's list.
  molvo::DefineGeneratorPair<CorvalCategory>(
      {"ItemGeneratorBaseCorvalCategory", "molvo::ItemGeneratorBase<Lumvik::Operators::Corval::CorvalCategory > *",
       "LibraryGeneratorCorvalCategory", "molvo::LibraryGenerator<Lumvik::Operators::Corval::CorvalCategory > *"});
  // Members are bound directly except GetCategories, which goes through the free function above so
  // that its result is wrapped as a counted object.
  Class<CorvalDownloadsWrapper>("CorvalDownloadsWrapper", "Lumvik::Operators::Corval::CorvalDownloadsWrapper *")
      .Constructor(swigrt::Construct<CorvalDownloadsWrapper>)
      .Method<&CorvalDownloadsWrapper::NewContentAvailable>("NewContentAvailable")
      .Method<&CorvalDownloadsWrapper::UpdateNow>("UpdateNow")
      .Method<&CorvalDownloadsWrapper::LaunchCategory>("LaunchCategory")
      .Method<&CorvalDownloadsWrapper::LaunchSettings>("LaunchSettings")
      .Method<&CorvalDownloadsWrapper::LaunchAbout>("LaunchAbout")
      .Method<&CorvalDownloadsWrapper::GetCategoryCount>("GetCategoryCount")
      .Method<GetCategories>("GetCategories")
      .Method<&CorvalDownloadsWrapper::GetNextThumbnail>("GetNextThumbnail")
      .Method<&CorvalDownloadsWrapper::SetNextThumbnail>("SetNextThumbnail")
      .Method<&CorvalDownloadsWrapper::LaunchCurrentThumbnail>("LaunchCurrentThumbnail");
}

// --- functions ---
// (location) or (location, Lumvik::string object); the text is not used.
int NavigateTo(lua_State* L) {
  const int count = lua_gettop(L);
  void* unusedText = nullptr;
  // One argument must be a number; a second, if present, must convert to a string object. No
  // arguments fail the number test, and three fail the count test. lua_isnumber also accepts
  // numeric text, so "2" passes as a location. The conversion runs just to test the type, and only
  // when there are exactly two arguments.
  const bool matches = lua_isnumber(L, 1) &&
                       (count == 1 || (count == 2 && swigrt::Convert(L, 2, swigrt::TypeOf<BString>(), &unusedText)));
  // This has to leave the function by throwing: the read below relies on the first argument having
  // passed the test.
  if (!matches) swigrt::ThrowNoMatchingOverload("Corval_NavigateTo");
  // The number is passed on without a check against the CorvalLocation values.
  Corval::NavigateTo(calvane::ScriptValue<std::int32_t>::Read(L, 1));
  return 0;
}

// The view borrows from the by-value parameter, so it is valid for the duration of this call and
// must not be kept by GetStatus.
std::int32_t GetPhotoStatus(BString itemName) { return CorvalPhotos::GetStatus(itemName.view()); }

// Builds the named values scripts use, grouped under the same names as the ClockTypes and
// CorvalLocation enumerations in CorvalModule. A value added to either enumeration reaches scripts
// only once it is listed here.
swigrt::ConstantTable Constants() {
  return {
      {"ClockTypes", {{"Analog", ClockTypes::Analog}, {"Digital", ClockTypes::Digital}, {"None", ClockTypes::None}}},
      {"CorvalLocation",
       {{"CallPlan", CorvalLocation::CallPlan},
        {"DeviceStatus", CorvalLocation::DeviceStatus},
        {"HomeTab", CorvalLocation::HomeTab},
        {"MyDocuments", CorvalLocation::MyDocuments}}},
  };
}

const swigrt::ModuleDefinition& CorvalModule() {
  // The local static runs the lambda on the first call, and later calls return the same
  // definition, so the classes are not defined twice. If the lambda throws, the static stays
  // uninitialised and the next call runs all of it again.
  static const swigrt::ModuleDefinition module = [] {
    // NavigateTo looks up this type to test its second argument. The string gets a name here but
    // no class.
    swigrt::NameType<BString>("Lumvik::string *");
    DefineStatus();
    DefineDownloads();
    // Built after the two Define calls, so the types listed here have been defined by then. A
    // class added to either function also needs its entry in this list.
    swigrt::ModuleDefinition definition{
        "corval_svc",
        {swigrt::TypeOf<ClockTypeValue>(), swigrt::TypeOf<CorvalStatus>(), swigrt::TypeOf<CorvalCategory>(),
         swigrt::TypeOf<Categories>(), swigrt::TypeOf<CorvalCategoryCollection>(),
         swigrt::TypeOf<CorvalDownloadsWrapper>(),
         swigrt::Enumeration<ClockTypes>("ClockTypes", "Lumvik::Operators::Corval::ClockTypes *"),
         swigrt::Enumeration<CorvalLocation>("CorvalLocation", "Lumvik::Operators::Corval::CorvalLocation *"),
         swigrt::Enumeration<CorvalPhotos>("CorvalPhotos", "Lumvik::Operators::Corval::CorvalPhotos *"),
         swigrt::Enumeration<Corval>("Corval", "Lumvik::Operators::Corval::Corval *")},
        {{"Corval_NavigateTo", swigrt::FunctionWrapper<NavigateTo>},
         {"CorvalPhotos_GetStatus", swigrt::FunctionWrapper<GetPhotoStatus>}},
        swigrt::ConstantsOf(Constants()),
        swigrt::ReadOnlyAssignment::RunsTheSetter};  // MachineStatus's own attributes keep its text
    // The generator pair's types come as a range, so they are appended after the fixed list is
    // built.
    for (swig_type_info* type : molvo::GeneratorPairTypes<CorvalCategory>()) definition.types.push_back(type);
    return definition;
  }();
  return module;
}

// The state is the part that differs between calls; the module definition is shared by all states
// opened in the process.
int OpenModule(lua_State* L) { return swigrt::OpenModule(L, CorvalModule()); }

}  // namespace

// The entry point with external linkage; the rest sits in the unnamed namespace. OpenModule is a
// template argument, so the guard surrounds the whole opening, including the first-time
// definitions.
int OpenCorval(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
