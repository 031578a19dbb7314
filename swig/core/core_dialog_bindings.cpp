// The dialog manager, dialogs, dialog requests with their results, and the
// item trees of simple dialogs as scripts see them.
#include <memory>

#include "app/dialogs/dialog.h"
#include "app/dialogs/dialog_item.h"
#include "app/dialogs/dialog_manager.h"
#include "app/dialogs/dialog_request.h"
#include "foundation/binding/binding.h"
#include "foundation/binding/collection_item.h"
#include "foundation/collections/collection.h"
#include "foundation/collections/simple_ptr_collection.h"
#include "foundation/url/url.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using DialogItems = ICollection<DialogItem>;
using DialogItemList = SimplePtrCollection<DialogItem>;

// --- DialogManager ---
// The manager owns the request until its clean-up: scripts watch it.
swigrt::Watched<DialogRequest> GetDialog(DialogManager& manager, const calvane::URL& location) {
  // The script keeps its own URL object: the manager is given a temporary copy, not a reference to
  // it.
  return {manager.GetDialog(calvane::URL(location))};
}
// GetDialogTree is static in DialogManager, but scripts call it on the manager object, so the
// wrapper accepts the manager and leaves it unused. The tree comes back as a shared_ptr, so the
// script's hold counts as one owner of the root item.
swigrt::Shared<std::shared_ptr<DialogItem>> GetDialogTree(DialogManager&, Dialog* dialog) {
  // The dialog pointer goes on as it came, with no test for null here.
  return {DialogManager::GetDialogTree(dialog)};
}

// --- Dialog ---
calvane::URL DialogGetPath(Dialog& dialog) { return dialog.GetLocation(); }

// --- DialogRequest ---
// The result lives inside the request: it keeps the request's userdata alive.
swigrt::Dependent<DialogResult> GetResult(DialogRequest& request) { return {request.GetResult()}; }

// --- DialogResult ---
std::int32_t GetExitType(DialogResult& result) { return result.ExitType; }
// The number is stored as given. It is a plain integer, not a DialogExitType, so values outside
// the DialogExitType constants are kept and read back unchanged.
void SetExitType(DialogResult& result, std::int32_t exitType) { result.ExitType = exitType; }
// Returns a copy, so a text the script has already read does not change when UserValue is set
// again.
BString GetUserValue(DialogResult& result) { return result.UserValue; }
// The text arrives by value and is moved into the result, which saves a second copy.
void SetUserValue(DialogResult& result, BString value) { result.UserValue = std::move(value); }

// --- DialogItem ---
swigrt::Counted<DialogItemCollection> GetChildren(DialogItem& item) { return {item.GetChildren()}; }

// DefineDialogClasses runs this before it collects the types. Members whose signature suits
// scripts are bound directly; the free functions above stand in where the ownership or the form of
// the answer has to be adapted.
void DefineClasses() {
  // GetDialog and GetDialogTree differ in ownership: the first answers a watched request that the
  // manager can drop, the second a shared item.
  Class<DialogManager>("DialogManager", "Lumvik::DialogManager *")
      .Method<GetDialog>("GetDialog")
      .Method<GetDialogTree>("GetDialogTree")
      .Method<&DialogManager::CancelCurrentRequests>("CancelCurrentRequests")
      .Method<&DialogManager::CurrentlyShowingDialog>("CurrentlyShowingDialog")
      .Method<&DialogManager::DialogInComplete>("DialogInComplete")
      .Method<&DialogManager::DialogOutComplete>("DialogOutComplete")
      .Event<&DialogManager::OnTopDialogIn>("OnTopDialogIn")
      .Event<&DialogManager::OnTopDialogOut>("OnTopDialogOut")
      .Event<&DialogManager::OnDialogIn>("OnDialogIn")
      .Event<&DialogManager::OnDialogOut>("OnDialogOut");

  // GetPath and URL run the same function, so the method and the attribute cannot disagree.
  Class<Dialog>("Dialog", "Lumvik::Dialog *").Method<DialogGetPath>("GetPath").ReadOnly<DialogGetPath>("URL");

  // Two kinds of hold meet here. The result is a part of the request and keeps it alive, while
  // GetDialog goes through Watch because the dialog has an owner elsewhere and may vanish while
  // the script still holds it.
  Class<DialogRequest>("DialogRequest", "Lumvik::DialogRequest *")
      .Method<&DialogRequest::GetURL>("GetURL")
      .Method<GetResult>("GetResult")
      .Method<&DialogRequest::Show>("Show")
      .Method<&DialogRequest::Exit>("Exit")
      .Method<&DialogRequest::GetType>("GetType")
      .Method<Watch<&DialogRequest::GetDialog>>("GetDialog")
      .ReadOnly<&DialogRequest::GetURL>("URL")
      .ReadOnly<GetResult>("Result")
      .Event<&DialogRequest::OnShow>("OnShow")
      .Event<&DialogRequest::OnExit>("OnExit");

  // The accessors are registered both as methods and as a property, so result:SetExitType(n) and
  // result.ExitType = n write the same field.
  Class<DialogResult>("DialogResult", "Lumvik::DialogResult *")
      .Method<GetExitType>("GetExitType")
      .Method<SetExitType>("SetExitType")
      .Method<GetUserValue>("GetUserValue")
      .Method<SetUserValue>("SetUserValue")
      .Property<GetExitType, SetExitType>("ExitType")
      .Property<GetUserValue, SetUserValue>("UserValue");

  // Name, Title and HasChildren can also be read as attributes; the children are reached through
  // the GetChildren method alone.
  Class<DialogItem>("DialogItem", "Lumvik::DialogItem *")
      .Method<&DialogItem::GetHasChildren>("GetHasChildren")
      .Method<&DialogItem::GetName>("GetName")
      .Method<&DialogItem::GetTitle>("GetTitle")
      .Method<GetChildren>("GetChildren")
      .ReadOnly<&DialogItem::GetHasChildren>("HasChildren")
      .ReadOnly<&DialogItem::GetName>("Name")
      .ReadOnly<&DialogItem::GetTitle>("Title");

  // The collection types convert to the collection face and to the notify face.
  swigrt::NameType<ICollectionNotify>("ICollectionNotify *");
  // This type gets a name but no methods. It takes part in the casts below as a source and as a
  // target.
  swigrt::NameType<DialogItemList>("Lumvik::SimplePtrCollection<Lumvik::DialogItem > *");
  // The element access that scripts use, GetItem, is declared on this face and not on the concrete
  // collections.
  Class<DialogItems>("ICollectionDialogItem", "ICollection<Lumvik::DialogItem > *")
      .Method<swigrt::CollectionItem<DialogItem>>("GetItem")
      .BaseClass<ICollectionNotify>();
  // The concrete collection declares no methods of its own; the casts that follow let it stand
  // where one of its faces is expected.
  Class<DialogItemCollection>("DialogItemCollection", "Lumvik::DialogItemCollection *");
  // The conversions are written out pair by pair: DialogItemCollection to its three faces,
  // DialogItemList to two. The step to ICollectionNotify is given directly for both and does not
  // rely on a chain through DialogItems. A new collection type needs its own set of pairs.
  swigrt::Cast<DialogItemCollection, DialogItems>();
  swigrt::Cast<DialogItemCollection, DialogItemList>();
  swigrt::Cast<DialogItemCollection, ICollectionNotify>();
  swigrt::Cast<DialogItemList, DialogItems>();
  swigrt::Cast<DialogItemList, ICollectionNotify>();

  // Gives the enumeration types their script names; their values come from CoreConstants.
  swigrt::Enumeration<DialogType>("DialogType", "Lumvik::DialogType *");
  swigrt::Enumeration<DialogExitType>("DialogExitType", "Lumvik::DialogExitType *");
}

}  // namespace

// Called once, while CoreModuleDefinition builds the module; it adds types and no global
// functions.
void DefineDialogClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  // Names the same eleven types that DefineClasses registers. A type added there has to be added
  // here as well, or the module's type list will lack it.
  for (swig_type_info* type :
       {swigrt::TypeOf<ICollectionNotify>(), swigrt::TypeOf<DialogItems>(), swigrt::TypeOf<Dialog>(),
        swigrt::TypeOf<DialogExitType>(), swigrt::TypeOf<DialogItem>(), swigrt::TypeOf<DialogItemCollection>(),
        swigrt::TypeOf<DialogManager>(), swigrt::TypeOf<DialogRequest>(), swigrt::TypeOf<DialogResult>(),
        swigrt::TypeOf<DialogType>(), swigrt::TypeOf<DialogItemList>()}) {
    module.types.push_back(type);
  }
}

}  // namespace Lumvik::Bindings
