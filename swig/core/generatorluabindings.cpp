// List generators as page scripts see them: the engine's generator faces
// (events, focus, count), list items, the generator pair of dialog items,
// whose library class scripts construct and hand to a list with
// `List:SetGenerator`, and the sequential (grouped) generators of dialog
// items.
#include "app/dialogs/dialog_item_generator.h"
#include "foundation/binding/binding.h"
#include "molvo/include/SequentialGeneratorBindings.h"
#include "molvo/movie.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using molvo::IItemGenerator;
using molvo::IListItem;
using DialogItems = ICollection<DialogItem>;
using DialogItemGenerator = molvo::ItemGeneratorBase<DialogItem>;
using DialogItemLibraryGenerator = molvo::LibraryGenerator<DialogItem>;

// --- the engine's faces ---
swigrt::EventFace ItemCreated(IItemGenerator& generator) { return {generator.GetItemCreatedEvent()}; }
// The six event accessors are registered below as read-only properties. Each asks the generator
// for its event and wraps it, so scripts get a face of the generator's own event and cannot put
// another in its place.
swigrt::EventFace ItemDestroyed(IItemGenerator& generator) { return {generator.GetItemDestroyedEvent()}; }
swigrt::EventFace HeaderCreated(IItemGenerator& generator) { return {generator.GetHeaderCreatedEvent()}; }
swigrt::EventFace HeaderDestroyed(IItemGenerator& generator) { return {generator.GetHeaderDestroyedEvent()}; }
swigrt::EventFace FooterCreated(IItemGenerator& generator) { return {generator.GetFooterCreatedEvent()}; }
swigrt::EventFace FooterDestroyed(IItemGenerator& generator) { return {generator.GetFooterDestroyedEvent()}; }
std::int32_t GetCount(IItemGenerator& generator) { return generator.GetCount(); }

swigrt::Presented<molvo::Component> GetComponent(IListItem& item) { return {item.GetComponent()}; }

// --- the dialog item pair ---
// The data item lives in the collection: it keeps the generator's userdata alive.
swigrt::Dependent<DialogItem> GetData(DialogItemGenerator& generator, std::int32_t index) {
  // The index goes to the generator unchanged. No range test happens here, so what an index
  // outside the collection gives is decided by GetData itself.
  return {generator.GetData(index)};
}
// Looks the data up from the list's asset instead of an index; the result has the same tie to the
// generator as GetData's.
swigrt::Dependent<DialogItem> GetDataForItem(DialogItemGenerator& generator, molvo::Asset* item) {
  return {generator.GetDataForItem(item)};
}
// Counted takes its share from the raw pointer before the return statement ends, so this holds
// even if GetCollection answers a temporary smart pointer.
swigrt::Counted<DialogItems> GetCollectionSwig(DialogItemGenerator& generator) {
  return {generator.GetCollection().get()};
}
// Backs both the SetCollectionSwig method and writes to the Collection property. The pointer is
// passed on without a null test.
void SetCollectionSwig(DialogItemGenerator& generator, DialogItems* collection) { generator.SetCollection(collection); }

// (collection, movie, library name, character id); the movie must be one.
swigrt::Owned<DialogItemLibraryGenerator> NewLibraryGenerator(DialogItems* collection, molvo::Movie& movie,
                                                               BString libraryName, std::int32_t characterId) {
  // The movie arrives as a reference, so its address is never null, while the collection pointer
  // is handed on unchecked. The script's object owns the new generator.
  return {new DialogItemLibraryGenerator(collection, &movie, std::move(libraryName), characterId)};
}

void DefineClasses() {
  Class<IListItem>("IListItem", "molvo::IListItem *").Method<GetComponent>("GetComponent");

  // These two interfaces get a type name but no script class, so they bring no methods of their
  // own; they serve as conversion targets for the classes below.
  swigrt::NameType<molvo::IGenerator>("molvo::IGenerator *");
  swigrt::NameType<molvo::ILibraryGenerator>("molvo::ILibraryGenerator *");
  Class<IItemGenerator>("IItemGenerator", "molvo::IItemGenerator *")
      .Method<GetCount>("GetCount")
      .Method<&IItemGenerator::SetFocusIndex>("SetFocusIndex")
      .Method<&IItemGenerator::GetFocusIndex>("GetFocusIndex")
      .ReadOnly<ItemCreated>("ItemCreated")
      .ReadOnly<ItemDestroyed>("ItemDestroyed")
      .ReadOnly<HeaderCreated>("HeaderCreated")
      .ReadOnly<HeaderDestroyed>("HeaderDestroyed")
      .ReadOnly<FooterCreated>("FooterCreated")
      .ReadOnly<FooterDestroyed>("FooterDestroyed")
      .Event<&IItemGenerator::FocusChanged>("FocusChanged");

  // The same getter and setter serve the two Swig methods and the Collection property, so a change
  // to either function shows in both forms.
  Class<DialogItemGenerator>("ItemGeneratorBaseDialogItem", "molvo::ItemGeneratorBase<Lumvik::DialogItem > *")
      .BaseClass<IItemGenerator, molvo::IGenerator, molvo::IListFeed, ICollectionNotify>()
      .Method<GetData>("GetData")
      .Method<GetDataForItem>("GetDataForItem")
      .Method<GetCollectionSwig>("GetCollectionSwig")
      .Method<SetCollectionSwig>("SetCollectionSwig")
      .Property<GetCollectionSwig, SetCollectionSwig>("Collection");
  // The list names the direct base and then repeats that class's own four bases. Keep the two
  // lists in step when a base is added.
  Class<DialogItemLibraryGenerator>("LibraryGeneratorDialogItem", "molvo::LibraryGenerator<Lumvik::DialogItem > *")
      .Constructor(swigrt::FunctionWrapper<NewLibraryGenerator>)
      .BaseClass<DialogItemGenerator, IItemGenerator, molvo::IGenerator, molvo::IListFeed, ICollectionNotify>();
  // ILibraryGenerator is not in the base list above; this registers the conversion to it
  // separately.
  swigrt::Cast<DialogItemLibraryGenerator, molvo::ILibraryGenerator>();
}

}  // namespace

void DefineGeneratorClasses(swigrt::ModuleDefinition& module) {
  // Definitions run before the types are collected, so the entries pushed below refer to classes
  // that already have their names and methods.
  DefineClasses();
  for (swig_type_info* type :
       {swigrt::TypeOf<IListItem>(), swigrt::TypeOf<IItemGenerator>(), swigrt::TypeOf<DialogItemGenerator>(),
        swigrt::TypeOf<DialogItemLibraryGenerator>()}) {
    module.types.push_back(type);
  }
  // Receives the module as well, because the sequential classes are not among the types pushed
  // above.
  molvo::DefineSequentialGeneratorClasses<DialogItem>(module, "DialogItem", "Lumvik::DialogItem");
}

}  // namespace Lumvik::Bindings
