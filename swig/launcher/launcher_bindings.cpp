// The launcher as page scripts see it: the six kinds of launch item with
// their managers, collections and list generators, the icon loader, the
// player remote with its registry values, and the active index.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/launch/shell_context.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/binding/out_param_class.h"
#include "molvo/asset.h"
#include "molvo/include/GeneratorBindings.h"
#include "molvo/include/SequentialGeneratorBindings.h"
#include "molvo/movie.h"
#include "molvo/script_face.h"
#include "platform/lua/guard.h"
#include "services/launcher/icons/async_icon_loader.h"
#include "services/launcher/icons/icon_loader_worker.h"
#include "services/launcher/launch_manager.h"
#include "services/launcher/player/player_controller.h"
#include "swig/launcher/launcher_module.h"
#include "swig/machine_status/machine_status_module.h"
#include "swig/machine_status/registryvalue_classes.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using namespace Qor::Services::Launcher;
using Services::RegistryValue;

// --- items ---
// The icon, made first when the item has none (an item that cannot make
// one answers nil and tries again next time). The script holds a share of
// the image, so clearing the icon cannot free an image that it still shows.
int GetIcon(lua_State* L) {
  // The item is taken as the base LaunchItem, so this one function serves each derived kind.
  LaunchItem& item = swigrt::Self<LaunchItem>(L);
  if (!item.GetIcon()) item.LoadIcon();
  // Asks the item again rather than keeping the earlier answer, because LoadIcon may have just set
  // the icon.
  molvo::PushSharedImage(L, item.GetIcon());
  return 1;
}
// After this the item has no icon, so the next GetIcon call runs LoadIcon again. A script can use
// it to have an icon remade.
void ClearIcon(LaunchItem& item) { item.SetIcon(nullptr); }
BString GetName(LaunchItem& item) { return item.Name; }
void SetName(LaunchItem& item, BString name) { item.Name = std::move(name); }
std::int32_t GetIndex(LaunchItem& item) { return item.Index; }
void SetIndex(LaunchItem& item, std::int32_t index) { item.Index = index; }

// A template because LaunchItem is not assumed to have a path: it is instantiated only for the
// program, composite and folder kinds.
template <class Item>
BString GetPath(Item& item) {
  return item.Path;
}
template <class Item>
void SetPath(Item& item, BString path) {
  item.Path = std::move(path);
}
// RegisteredProgramItem is not a script class itself, so this pair is added to both of its
// script-visible kinds by AddProgramMembers.
BString GetIconPath(RegisteredProgramItem& item) { return item.IconPath; }
void SetIconPath(RegisteredProgramItem& item, BString path) { item.IconPath = std::move(path); }
bool GetReadOnly(CompositeItem& item) { return item.ReadOnly; }

int NewProgramFolderItem(lua_State* L) {
  // A constructor has no object argument to count. No arguments give an empty folder item and two
  // strings use the two-string constructor; there is no entry for one argument.
  return swigrt::DispatchByCount(
      L, "new_ProgramFolderItem",
      {{0, swigrt::Construct<ProgramFolderItem>}, {2, swigrt::Construct<ProgramFolderItem, BString, BString>}});
}

// What the two kinds of registered program share beyond LaunchItem.
template <class Item>
void AddProgramMembers(Class<Item>& cls) {
  // The `template` keywords are required because the type of `cls` depends on Item; without them
  // the compiler would read the angle brackets as comparisons.
  cls.template Method<&Item::Launch>("Launch")
      .template Method<GetPath<Item>>("GetPath")
      .template Method<SetPath<Item>>("SetPath")
      .template Method<GetIconPath>("GetIconPath")
      .template Method<SetIconPath>("SetIconPath");
}

void DefineItems() {
  // No constructor: scripts get launch items as one of the derived kinds. The icon, name and index
  // methods are defined once here and reach those kinds through BaseClass.
  Class<LaunchItem>("LaunchItem", "Qor::Services::Launcher::LaunchItem *")
      .Method<GetIcon>("GetIcon")
      .Method<ClearIcon>("ClearIcon")
      .Method<GetName>("GetName")
      .Method<SetName>("SetName")
      .Method<GetIndex>("GetIndex")
      .Method<SetIndex>("SetIndex");
  // Kept in a variable, unlike the chained definitions below, because AddProgramMembers takes the
  // class builder by reference and goes on adding to it.
  Class<ProgramItem> program("ProgramItem", "Qor::Services::Launcher::ProgramItem *");
  program.Constructor(swigrt::Construct<ProgramItem>).BaseClass<LaunchItem>();
  AddProgramMembers(program);
  Class<CompositeItem> composite("CompositeItem", "Qor::Services::Launcher::CompositeItem *");
  composite.Constructor(swigrt::Construct<CompositeItem>).BaseClass<LaunchItem>();
  AddProgramMembers(composite);
  // Only the composite kind tells scripts whether it is read-only, as a method and as a property
  // over the same getter.
  composite.Method<GetReadOnly>("GetReadOnly").ReadOnly<GetReadOnly>("ReadOnly");
  Class<ProgramFolderItem>("ProgramFolderItem", "Qor::Services::Launcher::ProgramFolderItem *")
      .Constructor(swigrt::FunctionWrapper<NewProgramFolderItem>)
      .BaseClass<LaunchItem>()
      .Method<&ProgramFolderItem::Launch>("Launch")
      .Method<GetPath<ProgramFolderItem>>("GetPath")
      .Method<SetPath<ProgramFolderItem>>("SetPath");
  // `Attach` exists for this kind alone.
  Class<LumvikItem>("LumvikItem", "Qor::Services::Launcher::LumvikItem *")
      .Constructor(swigrt::Construct<LumvikItem>)
      .BaseClass<LaunchItem>()
      .Method<&LumvikItem::Launch>("Launch")
      .Method<&LumvikItem::Attach>("Attach");
  Class<OperatorItem>("OperatorItem", "Qor::Services::Launcher::OperatorItem *")
      .Constructor(swigrt::Construct<OperatorItem>)
      .BaseClass<LaunchItem>()
      .Method<&OperatorItem::Launch>("Launch");
  Class<PhoneItem>("PhoneItem", "Qor::Services::Launcher::PhoneItem *")
      .Constructor(swigrt::Construct<PhoneItem>)
      .BaseClass<LaunchItem>()
      .Method<&PhoneItem::Launch>("Launch");
}

// --- collections, managers and generators of each kind ---
struct KindNames {
  // The full C++ name of the item. DefineKind builds the readable type names from it, while the
  // fields below are names as scripts know them; `manager` serves in both.
  const char* itemReadable;  // "Qor::Services::Launcher::ProgramItem"
  const char* collectionInterface;
  const char* collection;
  const char* manager;
  const char* itemGenerator;
  const char* libraryGenerator;
};

template <class X, class Builder>
swigrt::Counted<LICollection<X>> GetLaunchItems(LaunchManager<X, Builder>& manager) {
  const LICollectionPtr<X> items = manager.GetLaunchItems();
  // static_cast makes no run-time check, so the manager's pointer must really refer to an
  // LICollection<X>. The new intrusive_ptr takes its own reference before `items` drops its one at
  // the end of the function, so the collection stays alive on its way to the script.
  return {boost::intrusive_ptr<LICollection<X>>(static_cast<LICollection<X>*>(items.get()))};
}

// Defines the classes of one kind and adds their types to `types`.
template <class X, class Builder>
void DefineKind(const KindNames& names, std::vector<swig_type_info*>& types) {
  using Manager = LaunchManager<X, Builder>;
  // For programs, `item` is "Qor::Services::Launcher::ProgramItem", which makes the first name
  // below "ICollection<Qor::Services::Launcher::ProgramItem > *". The blank before the closing
  // bracket belongs to the name and is the same in each of these strings.
  const std::string item = names.itemReadable;
  const std::string collectionInterface = "ICollection<" + item + " > *";
  const std::string collection = "Qor::Services::Launcher::LICollection<" + item + " > *";
  const std::string manager = "Qor::Services::Launcher::" + std::string(names.manager) + " *";
  const std::string itemGenerator = "molvo::ItemGeneratorBase<" + item + " > *";
  const std::string libraryGenerator = "molvo::LibraryGenerator<" + item + " > *";

  // The interface carries `GetItem`; the concrete collection that follows adds no members and gets
  // it as a base.
  Class<ICollection<X>>(names.collectionInterface, collectionInterface.c_str())
      .template BaseClass<ICollectionNotify>()
      .template Method<swigrt::CollectionItem<X>>("GetItem");
  Class<LICollection<X>>(names.collection, collection.c_str()).template BaseClass<ICollection<X>, ICollectionNotify>();
  // Managers have no constructor and are reached through the Instance functions. OnUpdate is bound
  // with the manager type alone and no member event, because the manager itself is the event's
  // source.
  Class<Manager>(names.manager, manager.c_str())
      .template Method<GetLaunchItems<X, Builder>>("GetLaunchItems")
      .template Method<&Manager::Update>("Update")
      .template ReadOnly<swigrt::PushSelfEventFace<Manager>>("OnUpdate");
  molvo::DefineGeneratorPair<X>(
      {names.itemGenerator, itemGenerator.c_str(), names.libraryGenerator, libraryGenerator.c_str()});
  // Each kind contributes the interface, the collection, the manager and the generator types. The
  // item type is not added here; LauncherModule lists it by hand.
  types.push_back(swigrt::TypeOf<ICollection<X>>());
  types.push_back(swigrt::TypeOf<LICollection<X>>());
  types.push_back(swigrt::TypeOf<Manager>());
  for (swig_type_info* type : molvo::GeneratorPairTypes<X>()) types.push_back(type);
}

// A further kind needs a call here with its item and builder, its class in DefineItems, its item
// type in LauncherModule and, for scripts to reach the manager, an Instance entry in
// ModuleFunctions.
void DefineKinds(std::vector<swig_type_info*>& types) {
  // The strings follow the field order of KindNames: readable item name, interface, collection,
  // manager, item generator, library generator. They share one type, so a swapped pair would
  // compile and give scripts the wrong names.
  DefineKind<ProgramItem, ProgramBuilder>(
      {"Qor::Services::Launcher::ProgramItem", "ICollectionProgramItem", "ProgramItemCollection", "ProgramManager",
       "ProgramItemGenerator", "ProgramLibraryGenerator"},
      types);
  DefineKind<CompositeItem, CompositeBuilder>(
      {"Qor::Services::Launcher::CompositeItem", "ICollectionCompositeItem", "CompositeCollection", "CompositeManager",
       "CompositeItemGenerator", "CompositeLibraryGenerator"},
      types);
  DefineKind<ProgramFolderItem, ProgramFolderBuilder>(
      {"Qor::Services::Launcher::ProgramFolderItem", "ICollectionProgramFolderItem", "ProgramFolderItemCollection",
       "ProgramFolderManager", "ProgramFolderGenerator", "ProgramFolderLibraryGenerator"},
      types);
  DefineKind<LumvikItem, LumvikBuilder>(
      {"Qor::Services::Launcher::LumvikItem", "ICollectionLumvikItem", "LumvikItemCollection", "LumvikManager",
       "LumvikItemGenerator", "LumvikLibraryGenerator"},
      types);
  DefineKind<OperatorItem, OperatorBuilder>(
      {"Qor::Services::Launcher::OperatorItem", "ICollectionOperatorItem", "OperatorItemCollection", "OperatorManager",
       "OperatorItemGenerator", "OperatorLibraryGenerator"},
      types);
  DefineKind<PhoneItem, PhoneBuilder>(
      {"Qor::Services::Launcher::PhoneItem", "ICollectionPhoneItem", "PhoneItemCollection", "PhoneManager",
       "PhoneItemGenerator", "PhoneLibraryGenerator"},
      types);
}

// --- the icon loader ---
// A new loader; the script holds its one reference.
int NewIconLoader(lua_State* L) {
  swigrt::PushCounted(L, new AsyncIconLoader);
  return 1;
}
// The last icon delivered, shared with the script like an item's.
int GetLoaderImage(lua_State* L) {
  // The image is pushed with a share of its own, so a script can go on showing it when the loader
  // moves on to another icon.
  molvo::PushSharedImage(L, swigrt::Self<AsyncIconLoader>(L).GetSharedImage());
  return 1;
}

void DefineIconLoader() {
  // `GetImage` and `Image` run the same function. A script connects to OnComplete and reads the
  // image from there.
  Class<AsyncIconLoader>("AsyncIconLoader", "Qor::Services::Launcher::AsyncIconLoader *")
      .Constructor(swigrt::FunctionWrapper<NewIconLoader>)
      .Method<&AsyncIconLoader::BeginLoadIcon>("BeginLoadIcon")
      .Method<GetLoaderImage>("GetImage")
      .ReadOnly<GetLoaderImage>("Image")
      .Event<&AsyncIconLoader::OnComplete>("OnComplete");
}

// --- the player remote ---
// The platform's BOOL as scripts receive it from a command: an object of its
// own, without members, that the script owns.
struct ScriptBOOL {
  // Held for the C++ side only; no script member reads it.
  PlayerController::BOOL value;
};

// The command is a template argument, so each of the four commands gets its own plain function
// that needs no stored state.
template <PlayerController::BOOL (PlayerController::*Command)()>
swigrt::Owned<ScriptBOOL> CommandResult(PlayerController& controller) {
  // The command runs first and its result is then boxed. The script receives an object, not a Lua
  // boolean, and in Lua only nil and false count as false, so an `if` on the result succeeds even
  // when the value is 0.
  return {new ScriptBOOL{(controller.*Command)()}};
}

void DefinePlayerController() {
  // The shared registry value classes come from the machine status module's header; the two calls
  // after it add the value types that the player needs besides those.
  DefineRegistryValueClasses();
  DefineRegistryValueClass<RegistryValue<unsigned int, BString>>(
      "registryvalue_unsignedint_string", "Lumvik::Services::RegistryValue<unsigned int,Lumvik::string > *");
  DefineRegistryValueClass<TrackText>("registryvalue_unsignedstring", "Qor::Services::Launcher::TrackText *");
  // Gives ScriptBOOL the type name that scripts see. It has no members to define.
  swigrt::NameType<ScriptBOOL>("BOOL *");
  // No constructor: scripts get the one controller from PlayerController_Instance. The spelling
  // IsAduioEngin is what pages call, so it has to stay. The properties are objects living inside
  // the controller, hence DependentValue and no way to assign them.
  Class<PlayerController>("PlayerController", "Qor::Services::Launcher::PlayerController *")
      .Method<CommandResult<&PlayerController::Play>>("Play")
      .Method<CommandResult<&PlayerController::Pause>>("Pause")
      .Method<CommandResult<&PlayerController::PlayNextSong>>("PlayNextSong")
      .Method<CommandResult<&PlayerController::PlayPreviousSong>>("PlayPreviousSong")
      .Method<&PlayerController::LoadAllSongs>("LoadAllSongs")
      .Method<&PlayerController::IsNextSong>("IsNextSong")
      .Method<&PlayerController::IsPrevSong>("IsPrevSong")
      .Method<&PlayerController::IsAduioEngin>("IsAduioEngin")
      .Method<&PlayerController::LaunchAudio>("LaunchAudio")
      .ReadOnly<DependentValue<&PlayerController::Title>>("Title")
      .ReadOnly<DependentValue<&PlayerController::ArtistName>>("ArtistName")
      .ReadOnly<DependentValue<&PlayerController::RemainTime>>("RemainTime")
      .ReadOnly<DependentValue<&PlayerController::Duration>>("Duration")
      .ReadOnly<DependentValue<&PlayerController::PlayingIndex>>("PlayingIndex")
      .ReadOnly<DependentValue<&PlayerController::Status>>("Status");
}

// --- module functions ---
// The managers and the player remote are function-local statics: they live
// until the process ends, so scripts borrow them.
template <class Singleton>
swigrt::UntilExit<Singleton> InstanceOf() {
  // The address of the one instance is passed on without giving the script any ownership, so
  // collecting the script object leaves the instance alone.
  return {&Singleton::Instance()};
}

// Names follow the pattern of class, underscore, function. The active index pair wraps free
// functions, although its names begin with ProgramItem. Each singleton needs its own row, as
// nothing is derived from DefineKinds.
std::vector<swig_lua_method> ModuleFunctions() {
  return {{"ProgramItem_GetActiveIndex", swigrt::FunctionWrapper<GetActiveIndex>},
          {"ProgramItem_SetActiveIndex", swigrt::FunctionWrapper<SetActiveIndex>},
          {"ProgramManager_Instance", swigrt::FunctionWrapper<InstanceOf<ProgramManager>>},
          {"ProgramFolderManager_Instance", swigrt::FunctionWrapper<InstanceOf<ProgramFolderManager>>},
          {"LumvikManager_Instance", swigrt::FunctionWrapper<InstanceOf<LumvikManager>>},
          {"OperatorManager_Instance", swigrt::FunctionWrapper<InstanceOf<OperatorManager>>},
          {"PhoneManager_Instance", swigrt::FunctionWrapper<InstanceOf<PhoneManager>>},
          {"CompositeManager_Instance", swigrt::FunctionWrapper<InstanceOf<CompositeManager>>},
          {"PlayerController_Instance", swigrt::FunctionWrapper<InstanceOf<PlayerController>>}};
}

const swigrt::ModuleDefinition& LauncherModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineItems();
    // DefineKinds fills this list while it defines the classes. It has to be complete before it is
    // appended to the definition below.
    std::vector<swig_type_info*> kindTypes;
    DefineKinds(kindTypes);
    DefineIconLoader();
    DefinePlayerController();
    swigrt::ModuleDefinition definition{
        "launcher_svc",
        {swigrt::TypeOf<LaunchItem>(), swigrt::TypeOf<ProgramItem>(), swigrt::TypeOf<CompositeItem>(),
         swigrt::TypeOf<ProgramFolderItem>(), swigrt::TypeOf<LumvikItem>(), swigrt::TypeOf<OperatorItem>(),
         swigrt::TypeOf<PhoneItem>(), swigrt::TypeOf<AsyncIconLoader>(), swigrt::TypeOf<PlayerController>(),
         swigrt::TypeOf<ScriptBOOL>(), swigrt::TypeOf<RegistryValue<unsigned int>>(), swigrt::TypeOf<TrackText>(),
         swigrt::TypeOf<RegistryValue<unsigned int, BString>>(),
         swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *")},
        ModuleFunctions(),
        {}};
    definition.types.insert(definition.types.end(), kindTypes.begin(), kindTypes.end());
    // Receives the whole definition rather than a type list, so it can add to any part of it. It
    // runs last, once the module's own types are in place.
    molvo::DefineOutParamTypes(definition);
    return definition;
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, LauncherModule()); }

// The preview movies of the pages run the device-status module only.
lua_CFunction FindPreviewModule(const char* name) {
  // Going through string_view compares the characters; comparing the two pointers would test
  // addresses instead. The name must not be null. For any other module name the answer is nullptr,
  // meaning that a preview has no such module.
  return std::string_view(name) == kPreviewStatusModule ? kMachineStatusModule.open : nullptr;
}

}  // namespace

int OpenLauncher(lua_State* L) { return LuaGuarded<OpenModule>(L); }

void StartLauncher(const ShellContext& shell) {
  // Previews get the library manager of the shell's own movie and look up their modules through
  // FindPreviewModule. This is set before the icon worker starts, and both are in place when the
  // start step returns.
  SetPreviewHost({shell.movie.GetLibraryManager(), &FindPreviewModule});
  IconLoaderWorker::Instance().Start();
}

// Ends the worker that StartLauncher started, on the same shared instance; the shell context is
// not needed for that.
void StopLauncher(const ShellContext&) { IconLoaderWorker::Instance().Stop(); }

}  // namespace Lumvik::Bindings
