// The script classes of a list generator pair over an item type T: the item
// generator base ("ItemGeneratorBase<T>": GetData, GetDataForItem,
// GetCollectionSwig, SetCollectionSwig and the attribute Collection) and the
// library generator that scripts construct with (collection, movie, library
// name, character id) and own. Data items are pushed as the collection
// shares them (ICollection::ShareItem), so a kept item outlives a rebinding
// of the generator and any change of its collection, and each keeps the
// generator's userdata alive until it is collected; the collection is pushed
// as a counted object.
//
// A bindings module calls DefineGeneratorPair<T> once with the pair's script
// and readable names and adds GeneratorPairTypes<T>() to its types. The
// engine's generator faces (IItemGenerator and its events) are the core
// module's. UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/binding/binding.h"
#include "molvo/include/LibraryGenerator.h"

namespace molvo {

namespace generator_bindings {

template <class T>
swigrt::SharedItem<std::shared_ptr<T>> GetData(ItemGeneratorBase<T>& generator, std::int32_t index) {
  return {generator.ShareData(index)};
}
template <class T>
swigrt::SharedItem<std::shared_ptr<T>> GetDataForItem(ItemGeneratorBase<T>& generator, Asset* item) {
  return {generator.ShareDataForItem(item)};
}
template <class T>
swigrt::Counted<ICollection<T>> GetCollectionSwig(ItemGeneratorBase<T>& generator) {
  return {generator.GetCollection().get()};
}
template <class T>
void SetCollectionSwig(ItemGeneratorBase<T>& generator, ICollection<T>* collection) {
  generator.SetCollection(collection);
}
// (collection, movie, library name, character id); the movie must be one.
template <class T>
swigrt::Owned<LibraryGenerator<T>> NewLibraryGenerator(ICollection<T>* collection, Movie& movie, BString libraryName,
                                                       std::int32_t characterId) {
  return {new LibraryGenerator<T>(collection, &movie, std::move(libraryName), characterId)};
}

}  // namespace generator_bindings

struct GeneratorPairNames {
  const char* baseScriptName;  // "ItemGeneratorBaseDialogItem"
  const char* baseReadable;    // "molvo::ItemGeneratorBase<Lumvik::DialogItem > *"
  const char* libraryScriptName;
  const char* libraryReadable;
};

template <class T>
void DefineGeneratorPair(const GeneratorPairNames& names) {
  using Base = ItemGeneratorBase<T>;
  using Library = LibraryGenerator<T>;
  swigrt::Class<Base>(names.baseScriptName, names.baseReadable)
      .template BaseClass<IItemGenerator, IGenerator, IListFeed, ICollectionNotify>()
      .template Method<generator_bindings::GetData<T>>("GetData")
      .template Method<generator_bindings::GetDataForItem<T>>("GetDataForItem")
      .template Method<generator_bindings::GetCollectionSwig<T>>("GetCollectionSwig")
      .template Method<generator_bindings::SetCollectionSwig<T>>("SetCollectionSwig")
      .template Property<generator_bindings::GetCollectionSwig<T>, generator_bindings::SetCollectionSwig<T>>(
          "Collection");
  swigrt::Class<Library>(names.libraryScriptName, names.libraryReadable)
      .Constructor(swigrt::FunctionWrapper<generator_bindings::NewLibraryGenerator<T>>)
      .template BaseClass<Base, IItemGenerator, IGenerator, IListFeed, ICollectionNotify>();
  swigrt::Cast<Library, ILibraryGenerator>();
}

template <class T>
std::array<swig_type_info*, 2> GeneratorPairTypes() {
  return {swigrt::TypeOf<ItemGeneratorBase<T>>(), swigrt::TypeOf<LibraryGenerator<T>>()};
}

}  // namespace molvo
