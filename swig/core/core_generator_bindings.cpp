// List generators as page scripts see them: the engine's generator faces
// (events, focus, count), list items, the generator pair of dialog items,
// whose library class scripts construct and hand to a list with
// `List:SetGenerator`, and the sequential (grouped) generators of dialog
// items.
#include "app/dialogs/dialog_item_generator.h"
#include "foundation/binding/binding.h"
#include "molvo/include/GeneratorBindings.h"
#include "molvo/include/SequentialGeneratorBindings.h"
#include "molvo/movie.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using molvo::IItemGenerator;
using molvo::IListItem;
using swigrt::Class;

// --- the engine's faces ---
swigrt::EventFace ItemCreated(IItemGenerator& generator) { return {generator.GetItemCreatedEvent()}; }
// The engine offers these events through getters, so they are wrapped as faces and bound as
// read-only attributes. FocusChanged is bound directly with Event instead.
swigrt::EventFace ItemDestroyed(IItemGenerator& generator) { return {generator.GetItemDestroyedEvent()}; }
swigrt::EventFace HeaderCreated(IItemGenerator& generator) { return {generator.GetHeaderCreatedEvent()}; }
swigrt::EventFace HeaderDestroyed(IItemGenerator& generator) { return {generator.GetHeaderDestroyedEvent()}; }
swigrt::EventFace FooterCreated(IItemGenerator& generator) { return {generator.GetFooterCreatedEvent()}; }
swigrt::EventFace FooterDestroyed(IItemGenerator& generator) { return {generator.GetFooterDestroyedEvent()}; }
// Fixes the script's answer at a 32-bit integer, whatever integer type the engine counts in.
std::int32_t GetCount(IItemGenerator& generator) { return generator.GetCount(); }

// Scripts receive the component in the engine's presented form, as they do from Page's Attach.
swigrt::Presented<molvo::Component> GetComponent(IListItem& item) { return {item.GetComponent()}; }

// DefineGeneratorClasses runs this first, because the type lists it collects afterwards rest on
// these definitions.
void DefineClasses() {
  Class<IListItem>("IListItem", "molvo::IListItem *").Method<GetComponent>("GetComponent");

  // The two generator bases get names without methods. AddEngineTypes in the core module puts them
  // on the type list, so they are absent from the list below.
  swigrt::NameType<molvo::IGenerator>("molvo::IGenerator *");
  swigrt::NameType<molvo::ILibraryGenerator>("molvo::ILibraryGenerator *");
  // Scripts can count, move the focus and listen through this face; it offers no constructor.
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

  // The four texts are matched by position: script name and type name of the base generator, then
  // the same two for the library generator. Swapping them would still compile.
  molvo::DefineGeneratorPair<DialogItem>(
      {"ItemGeneratorBaseDialogItem", "molvo::ItemGeneratorBase<Lumvik::DialogItem > *", "LibraryGeneratorDialogItem",
       "molvo::LibraryGenerator<Lumvik::DialogItem > *"});
}

}  // namespace

// The dialog item pair is handled in two steps, defined in DefineClasses and collected here
// through GeneratorPairTypes.
void DefineGeneratorClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  for (swig_type_info* type : {swigrt::TypeOf<IListItem>(), swigrt::TypeOf<IItemGenerator>()}) {
    module.types.push_back(type);
  }
  for (swig_type_info* type : molvo::GeneratorPairTypes<DialogItem>()) module.types.push_back(type);
  // The sequential generators receive the module itself, so no separate loop for their types
  // stands here. The two texts are the item's short name and its qualified name.
  molvo::DefineSequentialGeneratorClasses<DialogItem>(module, "DialogItem", "Lumvik::DialogItem");
}

}  // namespace Lumvik::Bindings
