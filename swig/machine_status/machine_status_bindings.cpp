// The device values as page scripts see them: MachineStatus with one
// read-only attribute per row of the status table, the registry-value classes
// of its values, the enumerations as constants, the ring tones and the
// communication settings with their collections and list generators.
#include <cstdint>
#include <vector>

#include "app/application/application.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/out_param_class.h"
#include "foundation/binding/vector_face.h"
#include "molvo/include/GeneratorBindings.h"
#include "molvo_base/types.h"
#include "platform/lua/guard.h"
#include "services/machine_status/communications/settings_item_manager.h"
#include "services/machine_status/ringtones/ring_tone_manager.h"
#include "services/machine_status/status/machine_status.h"
#include "swig/machine_status/machine_status_module.h"
#include "swig/machine_status/registryvalue_classes.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using namespace Services;
using Services::CommunicationsSettings::SettingsItem;
using Services::CommunicationsSettings::SettingsItemCollection;
using Services::CommunicationsSettings::SettingsItemManager;
using Services::CommunicationsSettings::SettingsRequirements;
using Services::CommunicationsSettings::SettingsRequirementsValue;
using Services::CommunicationsSettings::SettingType;
using Services::Ringtones::RingTone;
using Services::Ringtones::RingToneCollection;
using Services::Ringtones::RingToneManager;
using Requirements = std::vector<SettingsRequirementsValue>;

// --- the status object ---
bool SetSystemTimeByCurrentSystemTime(MachineStatus& status) { return status.SetSystemTimeByCurrentSystemTime(); }

// Takes no status object, because it calls a static member. That is why it is bound as the free
// function MachineStatus_GetPhoneNumber in the module's function list and not as a method of the
// MachineStatus class.
BString GetPhoneNumber() { return MachineStatus::GetPhoneNumber(); }

// The engine's colour, as a status value hands it out: four bytes.
std::uint8_t ColorRed(molvo::Color& color) { return color.r; }
std::uint8_t ColorGreen(molvo::Color& color) { return color.g; }
std::uint8_t ColorBlue(molvo::Color& color) { return color.b; }
std::uint8_t ColorAlpha(molvo::Color& color) { return color.a; }
// Defines the class without a constructor or setters, so a script can read the four channels but
// can neither build a Color from this class nor change one channel of it.
// DefineRegistryValueClasses calls this ahead of the registry-value class whose Value is a Color.
void DefineColor() {
  Class<molvo::Color>("Color", "molvo::Color *")
      .ReadOnly<ColorRed>("r")
      .ReadOnly<ColorGreen>("g")
      .ReadOnly<ColorBlue>("b")
      .ReadOnly<ColorAlpha>("a");
}

// Has no once-guard of its own; DefineMachineStatusClass supplies it and must stay the only
// caller. The class object is a named variable because the value table below adds its attributes
// to it in separate statements.
void DefineStatus() {
  Class<MachineStatus> status("MachineStatus", "Lumvik::Services::MachineStatus *");
  status.Constructor(swigrt::Construct<MachineStatus>)
      .Method<&MachineStatus::GetNextAlarm>("GetNextAlarm")
      .Method<SetSystemTimeByCurrentSystemTime>("SetSystemTimeByCurrentSystemTime")
      .Method<&MachineStatus::IsCurrentAppointmentExpired>("IsCurrentAppointmentExpired")
      .Method<&MachineStatus::ForceRegistrySync>("ForceRegistrySync");
// Uses the first column of a table row and ignores the rest. A row named BatteryLife becomes
// status.ReadOnly<DependentValue<&MachineStatus::BatteryLife>>("BatteryLife"), so the C++ member
// name is also the script's attribute name, and renaming the member renames the attribute for page
// scripts. The getter hands out the address of the member inside the status object, not a copy.
#define LUMVIK_BIND_VALUE(name, ...) status.ReadOnly<DependentValue<&MachineStatus::name>>(#name);
  // A row whose raw and value types form a new RegistryValue instance also needs a script class,
  // which is defined in DefineEachRegistryValueClass and not here.
  LUMVIK_MACHINE_STATUS_VALUES(LUMVIK_BIND_VALUE)
#undef LUMVIK_BIND_VALUE
}

// --- ring tones ---
BString GetDisplayName(RingTone& tone) { return tone.DisplayName; }
// The string arrives by value, so it can be moved into the tone without a second copy. The
// assignment changes this RingTone object only; choosing the current tone goes through
// RingToneManager.
void SetDisplayName(RingTone& tone, BString name) { tone.DisplayName = std::move(name); }
BString GetFilePath(RingTone& tone) { return tone.FilePath; }
void SetFilePath(RingTone& tone, BString path) { tone.FilePath = std::move(path); }

// Collections handed over with the one reference the caller holds.
template <class Collection>
swigrt::Counted<Collection> Adopted(Collection* collection) {
  // The false tells intrusive_ptr not to add a reference. A collection that arrives with a count
  // of 1 stays at 1, and dropping the last share frees it. With the default argument the count
  // would become 2, and the caller's reference would never be given back. Use this only for
  // pointers that already carry a reference for the caller.
  return {boost::intrusive_ptr<Collection>(collection, false)};
}

// Answers an empty LogPtr when there is no application object, so a ring tone manager can still be
// constructed then.
LogPtr ShellLog() {
  Application* application = Application::Existing();
  return application ? application->GetScopedLog(BString(u"lumvikmain")) : LogPtr();
}
// RingToneManager takes a log, so it cannot use the plain swigrt::Construct that the other classes
// here use. The log is looked up anew for each manager a script creates, and the new manager is
// handed over as an owned object.
swigrt::Owned<RingToneManager> NewRingToneManager() { return {new RingToneManager(ShellLog())}; }
// The manager's raw pointer comes with a reference for the caller, so it has to pass through
// Adopted; wrapping it in an ordinary intrusive_ptr would leak the collection.
swigrt::Counted<RingToneCollection> GetAllRingtones(RingToneManager& manager) {
  return Adopted(manager.GetAllRingtones());
}

// Has no once-guard; it runs once because its only caller is the static initialiser in
// MachineStatusModule. A second caller would define these classes again.
void DefineRingTones() {
  Class<RingTone>("RingTone", "Lumvik::Services::Ringtones::RingTone *")
      .Constructor(swigrt::Construct<RingTone>)
      .Property<GetDisplayName, SetDisplayName>("DisplayName")
      .Property<GetFilePath, SetFilePath>("FilePath");
  // The methods GetCurrentRingtone and SetCurrentRingtone and the attribute CurrentRingtone are
  // bound to the same two members, so both script spellings behave alike. A change to either
  // member affects both.
  Class<RingToneManager>("RingToneManager", "Lumvik::Services::Ringtones::RingToneManager *")
      .Constructor(swigrt::FunctionWrapper<NewRingToneManager>)
      .Method<GetAllRingtones>("GetAllRingtones")
      .Method<&RingToneManager::PlayRingtone>("PlayRingtone")
      .Method<&RingToneManager::StopPlayingRingtone>("StopPlayingRingtone")
      .Method<&RingToneManager::GetCurrentRingtone>("GetCurrentRingtone")
      .Method<&RingToneManager::SetCurrentRingtone>("SetCurrentRingtone")
      .Property<&RingToneManager::GetCurrentRingtone, &RingToneManager::SetCurrentRingtone>("CurrentRingtone");
  // GetItem is bound on the interface class, so a collection class gets it by naming this one as a
  // base.
  Class<ICollection<RingTone>>("ICollectionRingTone", "ICollection<Lumvik::Services::Ringtones::RingTone > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<RingTone>>("GetItem");
  // Adds no members and no constructor: GetItem comes from the ICollection base, and scripts
  // obtain a collection from RingToneManager's GetAllRingtones.
  Class<RingToneCollection>("RingToneCollection", "Lumvik::Services::Ringtones::RingToneCollection *")
      .BaseClass<ICollection<RingTone>, ICollectionNotify>();
  // The names come in pairs, a script name followed by its readable C++ type. The two types are
  // not spelled out in the module's type list; MachineStatusModule appends them through
  // GeneratorPairTypes.
  molvo::DefineGeneratorPair<RingTone>(
      {"ItemGeneratorBaseRingTone", "molvo::ItemGeneratorBase<Lumvik::Services::Ringtones::RingTone > *",
       "LibraryGeneratorRingTone", "molvo::LibraryGenerator<Lumvik::Services::Ringtones::RingTone > *"});
}

// --- communication settings ---
std::int32_t GetType(SettingsItem& item) { return item.Type; }
// Hands out the address of the vector inside the item, with the item kept alive for as long as the
// script holds it. The attribute is read-only in that the vector cannot be replaced; the vector's
// own methods still work on the item's data.
swigrt::Dependent<Requirements> GetRequirements(SettingsItem& item) { return {&item.Requirements}; }
// Follows the same ownership rule as GetAllRingtones: the reference that comes with the raw
// pointer is adopted, not added to.
swigrt::Counted<SettingsItemCollection> GetAllSettingsItems(SettingsItemManager& manager) {
  return Adopted(manager.GetAllSettingsItems());
}

// The requirement vector as scripts see it: values are copied in and out.
struct RequirementsAccess {
  using Vector = Requirements;
  using Index = std::int64_t;
  using In = SettingsRequirementsValue;
  // The bound object is the vector itself, so reaching its items needs no step in between.
  static Requirements& Items(Requirements& vector) { return vector; }
  // Returning the value and not a reference matters: a vector may move its elements when it grows,
  // which would leave a held reference dangling.
  static SettingsRequirementsValue Out(SettingsRequirementsValue value) { return value; }
  static SettingsRequirementsValue Into(SettingsRequirementsValue value) { return value; }
  // The platform's limit does not fit a script number.
  static std::int32_t MaxSize(Requirements&) { return -1; }
};

// Like DefineRingTones, this relies on MachineStatusModule's static initialiser to run it once.
void DefineSettings() {
  Class<Requirements> requirements("vectorSettingsRequirementsValue", "std::vector<SettingsRequirementsValue > *");
  // Supplies the vector's script methods from RequirementsAccess, whose conversions and size limit
  // they use. This is why the class object above has a name.
  swigrt::DefineVectorMethods<RequirementsAccess>(requirements);
  // Type is answered as a plain 32-bit number, which a script compares with constants such as
  // SettingType_WiFi.
  Class<SettingsItem>("SettingsItem", "Lumvik::Services::CommunicationsSettings::SettingsItem *")
      .Constructor(swigrt::Construct<SettingsItem>)
      .ReadOnly<GetType>("Type")
      .ReadOnly<GetRequirements>("Requirements");
  Class<SettingsItemManager>("SettingsItemManager", "Lumvik::Services::CommunicationsSettings::SettingsItemManager *")
      .Constructor(swigrt::Construct<SettingsItemManager>)
      .Method<GetAllSettingsItems>("GetAllSettingsItems")
      .Method<&SettingsItemManager::GetEnabled>("GetEnabled")
      .ReadOnly<swigrt::PushSelfEventFace<SettingsItemManager>>("OnEnabledChanged");
  Class<ICollection<SettingsItem>>("ICollectionSettingsItem",
                                   "ICollection<Lumvik::Services::CommunicationsSettings::SettingsItem > *")
      .BaseClass<ICollectionNotify>()
      .Method<swigrt::CollectionItem<SettingsItem>>("GetItem");
  Class<SettingsItemCollection>("SettingsItemCollection",
                                "Lumvik::Services::CommunicationsSettings::SettingsItemCollection *")
      .BaseClass<ICollection<SettingsItem>, ICollectionNotify>();
  molvo::DefineGeneratorPair<SettingsItem>(
      {"ItemGeneratorBaseSettingsItem",
       "molvo::ItemGeneratorBase<Lumvik::Services::CommunicationsSettings::SettingsItem > *",
       "LibraryGeneratorSettingsItem",
       "molvo::LibraryGenerator<Lumvik::Services::CommunicationsSettings::SettingsItem > *"});
}

// --- the module ---
swigrt::ConstantTable Constants() {
  // Scripts see a group name and an entry name joined by an underscore: the entry UMTS in
  // NetworkType becomes NetworkType_UMTS. The prefix keeps the None entries of five groups apart.
  // The numbers are taken from the C++ enumerators, so they follow a renumbering, but a new
  // enumerator reaches scripts only when it is added here.
  return {
      {"NetworkType",
       {{"None", NetworkType::None},
        {"CSD", NetworkType::CSD},
        {"GPRS", NetworkType::GPRS},
        {"EDGE", NetworkType::EDGE},
        {"RTT", NetworkType::RTT},
        {"EVDO", NetworkType::EVDO},
        {"EVDV", NetworkType::EVDV},
        {"UMTS", NetworkType::UMTS},
        {"HSDPA", NetworkType::HSDPA}}},
      {"BluetoothConnectionStatus",
       {{"None", BluetoothConnectionStatus::None},
        {"Off", BluetoothConnectionStatus::Off},
        {"Connectable", BluetoothConnectionStatus::Connectable},
        {"Discoverable", BluetoothConnectionStatus::Discoverable}}},
      {"VolumeLevel",
       {{"None", VolumeLevel::None},
        {"Mute", VolumeLevel::Mute},
        {"Soft", VolumeLevel::Soft},
        {"Loud", VolumeLevel::Loud}}},
      {"RingModeType",
       {{"None", RingModeType::None},
        {"Silent", RingModeType::Silent},
        {"Ring", RingModeType::Ring},
        {"Vibrate", RingModeType::Vibrate},
        {"VibrateThenRing", RingModeType::VibrateThenRing},
        {"VibrateAndRing", RingModeType::VibrateAndRing},
        {"IncreasingRing", RingModeType::IncreasingRing},
        {"RingOnce", RingModeType::RingOnce}}},
      {"BusyStatus",
       {{"None", BusyStatus::None},
        {"Busy", BusyStatus::Busy},
        {"Free", BusyStatus::Free},
        {"OutOfOffice", BusyStatus::OutOfOffice},
        {"Tentative", BusyStatus::Tentative}}},
      {"Profile",
       {{"Normal", Profile::Normal},
        {"Silent", Profile::Silent},
        {"Vibrate", Profile::Vibrate},
        {"Automatic", Profile::Automatic}}},
      {"SettingType",
       {{"NONE", SettingType::NONE},
        {"AirplaneMode", SettingType::AirplaneMode},
        {"Phone", SettingType::Phone},
        {"Bluetooth", SettingType::Bluetooth},
        {"WiFi", SettingType::WiFi},
        {"DataConnections", SettingType::DataConnections},
        {"MicrosoftPush", SettingType::MicrosoftPush}}},
      {"SettingsRequirements",
       {{"AirplaneModeOff", SettingsRequirements::AirplaneModeOff},
        {"InternetAccess", SettingsRequirements::InternetAccess},
        {"CellularRadioOn", SettingsRequirements::CellularRadioOn}}},
  };
}

// Builds the definition on the first call and returns the same object afterwards. Opening the
// module again therefore defines no class a second time.
const swigrt::ModuleDefinition& MachineStatusModule() {
  static const swigrt::ModuleDefinition module = [] {
    // May already have run for another module that uses MachineStatus; its own guard then makes
    // this call do nothing.
    DefineMachineStatusClass();
    DefineRingTones();
    DefineSettings();
    // A class has to be listed here, or appended below, to be among the module's types. The
    // Enumeration entries give only the enumeration types; their values come from Constants. The
    // registry-value classes and Color are left to the attributes that hand them out, since they
    // have no constructors for a script to call.
    swigrt::ModuleDefinition definition{
        "machine_status_svc",
        {swigrt::TypeOf<MachineStatus>(), swigrt::TypeOf<RingTone>(), swigrt::TypeOf<RingToneManager>(),
         swigrt::TypeOf<ICollection<RingTone>>(), swigrt::TypeOf<RingToneCollection>(), swigrt::TypeOf<SettingsItem>(),
         swigrt::TypeOf<SettingsItemManager>(), swigrt::TypeOf<ICollection<SettingsItem>>(),
         swigrt::TypeOf<SettingsItemCollection>(), swigrt::TypeOf<Requirements>(),
         swigrt::Enumeration<NetworkType>("NetworkType", "Lumvik::Services::NetworkType *"),
         swigrt::Enumeration<BluetoothConnectionStatus>("BluetoothConnectionStatus",
                                                        "Lumvik::Services::BluetoothConnectionStatus *"),
         swigrt::Enumeration<VolumeLevel>("VolumeLevel", "Lumvik::Services::VolumeLevel *"),
         swigrt::Enumeration<RingModeType>("RingModeType", "Lumvik::Services::RingModeType *"),
         swigrt::Enumeration<BusyStatus>("BusyStatus", "Lumvik::Services::BusyStatus *"),
         swigrt::Enumeration<Profile>("Profile", "Lumvik::Services::Profile *"),
         swigrt::Enumeration<SettingType>("SettingType", "Lumvik::Services::CommunicationsSettings::SettingType *"),
         swigrt::Enumeration<SettingsRequirements>("SettingsRequirements",
                                                   "Lumvik::Services::CommunicationsSettings::SettingsRequirements *"),
         swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *")},
        {{"MachineStatus_GetPhoneNumber", swigrt::FunctionWrapper<GetPhoneNumber>}},
        swigrt::ConstantsOf(Constants())};
    // The generator pairs come as a range and not as single types, so they cannot stand in the
    // braced list above and are added before the definition becomes const.
    for (swig_type_info* type : molvo::GeneratorPairTypes<RingTone>()) definition.types.push_back(type);
    for (swig_type_info* type : molvo::GeneratorPairTypes<SettingsItem>()) definition.types.push_back(type);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, MachineStatusModule()); }

// Each RegistryValue instance is a separate C++ type and needs its own call, even when only the
// value type differs. The script names are fixed strings that are not derived from the types, so
// both strings must be kept in step with the template arguments by hand.
void DefineEachRegistryValueClass() {
  using Binary = BinaryRegistryData;
  // With one template argument the value type equals the raw type, which is why the readable name
  // shows unsigned int twice.
  DefineRegistryValueClass<RegistryValue<unsigned int>>(
      "registryvalue_unsignedint", "Lumvik::Services::RegistryValue<unsigned int,unsigned int > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, bool>>("registryvalue_unsignedint_bool",
                                                              "Lumvik::Services::RegistryValue<unsigned int,bool > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, std::int32_t>>(
      "registryvalue_unsignedint_int", "Lumvik::Services::RegistryValue<unsigned int,int > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, NetworkType::Value>>(
      "registryvalue_unsignedint_networktype_value",
      "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Services::NetworkType::Value > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, BluetoothConnectionStatus::Value>>(
      "registryvalue_unsignedint_bluetoothconnectionstatus_value",
      "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Services::BluetoothConnectionStatus::Value > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, BusyStatus::Value>>(
      "registryvalue_unsignedint_busystatus_value",
      "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Services::BusyStatus::Value > *");
  DefineRegistryValueClass<RegistryValue<unsigned int, VolumeLevel::Value>>(
      "registryvalue_unsignedint_volumelevel_value",
      "Lumvik::Services::RegistryValue<unsigned int,Lumvik::Services::VolumeLevel::Value > *");
  DefineRegistryValueClass<RegistryValue<BString>>("registryvalue_string",
                                                   "Lumvik::Services::RegistryValue<Lumvik::string,Lumvik::string > *");
  // Here the raw type is a string although scripts work with a RingModeType value; most of the
  // other enumerations above are held as an unsigned int.
  DefineRegistryValueClass<RegistryValue<BString, RingModeType::Value>>(
      "registryvalue_string_ringmodetype_value",
      "Lumvik::Services::RegistryValue<Lumvik::string,Lumvik::Services::RingModeType::Value > *");
  DefineRegistryValueClass<RegistryValue<BString, Profile::Value>>(
      "registryvalue_string_profile_value",
      "Lumvik::Services::RegistryValue<Lumvik::string,Lumvik::Services::Profile::Value > *");
  // Time crosses as an object, so its setter is bound through SetObjectValue, which takes it by
  // const reference.
  DefineRegistryValueClass<RegistryValue<Binary, Time>>(
      "registryvalue_binaryregistrydata_time",
      "Lumvik::Services::RegistryValue<Lumvik::Services::BinaryRegistryData,Lumvik::Services::Time > *");
  DefineRegistryValueClass<RegistryValue<Binary, bool>>(
      "registryvalue_binaryregistrydata_bool",
      "Lumvik::Services::RegistryValue<Lumvik::Services::BinaryRegistryData,bool > *");
  DefineRegistryValueClass<RegistryValue<Binary, unsigned char>>(
      "registryvalue_binaryregistrydata_unsignedchar",
      "Lumvik::Services::RegistryValue<Lumvik::Services::BinaryRegistryData,unsigned char > *");
  // The script name leaves out the raw type that the other unsigned int names carry. Color also
  // crosses as an object, and its own class has been defined by DefineColor before this point.
  DefineRegistryValueClass<RegistryValue<unsigned int, molvo::Color>>(
      "registryvalue_color", "Lumvik::Services::RegistryValue<unsigned int,molvo::Color > *");
}

}  // namespace

// The function-local static runs the lambda on the first call only, so several modules may call
// this in whatever order they open. The bool exists just to carry that guard, and the cast to void
// keeps it from being reported as unused.
void DefineMachineStatusClass() {
  static const bool defined = [] {
    // Comes first so that the classes of the values exist before the MachineStatus attributes that
    // hand them out. It has its own guard and may have run already.
    DefineRegistryValueClasses();
    DefineStatus();
    return true;
  }();
  (void)defined;
}

// Uses the same once-per-process guard, kept separate so that a module that needs only the value
// classes does not also define MachineStatus.
void DefineRegistryValueClasses() {
  static const bool defined = [] {
    // Gives the string type its readable name before the classes whose values are strings are
    // defined.
    swigrt::NameType<BString>("Lumvik::string *");
    DefineColor();
    DefineEachRegistryValueClass();
    return true;
  }();
  (void)defined;
}

// This is the loader that kMachineStatusModule points to. The first call builds the module
// definition inside LuaGuarded, so the class definitions run under the guard as well as the
// opening itself.
int OpenMachineStatus(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
