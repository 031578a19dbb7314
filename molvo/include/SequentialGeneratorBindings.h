// The script classes of the sequential generators of one item type, for the
// bindings module that owns the type:
//
//   DefineSequentialGeneratorClasses<Lumvik::DialogItem>(module, "DialogItem", "Lumvik::DialogItem");
//
// defines "SequentialItemGeneratorBase<Name>" (data by position, the
// collection, and the faces of the events and hooks),
// "SequentialLibraryGenerator<Name>" (constructor with collection, movie,
// library name and character id; `SetHeaderComponent` by id or by name)
// and "LUASequentialGenerator<Name>" (constructor with the collection;
// `CreateComponentFromLibrary`), and the types the hooks hand to scripts:
// "Vector3F" (x, y and z as numbers) and the out-parameter holders
// (DefineOutParamTypes). Every generator converts to
// "molvo::ISequentialItemGenerator *", which `List:SetGenerator` takes.
// Definitions run once per process, on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/binding/binding.h"
#include "foundation/binding/out_param_class.h"
#include "molvo/include/ListSequentialGenerator.h"
#include "molvo/movie.h"
#include "platform/lua/convert.h"

namespace molvo {

namespace sequential_bindings {

// --- the types the hooks hand over ---
inline calvane::Fixed16 GetX(Vector3F& vector) { return {vector.x}; }
inline calvane::Fixed16 GetY(Vector3F& vector) { return {vector.y}; }
inline calvane::Fixed16 GetZ(Vector3F& vector) { return {vector.z}; }
inline void SetX(Vector3F& vector, calvane::Fixed16 value) { vector.x = value.raw; }
inline void SetY(Vector3F& vector, calvane::Fixed16 value) { vector.y = value.raw; }
inline void SetZ(Vector3F& vector, calvane::Fixed16 value) { vector.z = value.raw; }
// Vector3F(x, y, z): missing parts are 0.
inline swigrt::Owned<Vector3F> NewVector(std::optional<calvane::Fixed16> x, std::optional<calvane::Fixed16> y,
                                         std::optional<calvane::Fixed16> z) {
  return {new Vector3F{x.value_or(calvane::Fixed16{}).raw, y.value_or(calvane::Fixed16{}).raw,
                       z.value_or(calvane::Fixed16{}).raw}};
}

// The entry a creation hook answers with: watched, like every list item a
// script holds (the generator takes it over once the hook returns).
inline swigrt::Watched<IListItem> GetItemOut(out_param<IListItem*>& holder) {
  return {swigrt::detail::LiveOutParam(holder).get()};
}

}  // namespace sequential_bindings

// The out-parameter holders of the generator hooks, which every module that
// declares generators carries: "out_paramIListItemp_2" (one list item),
// "out_paramVector3_2" and "out_paramVector3F_2" (three components each).
inline void DefineOutParamTypes(swigrt::ModuleDefinition& module) {
  using namespace sequential_bindings;
  static const bool defined = [] {
    using swigrt::HolderSetter;
    constexpr lua_CFunction set = swigrt::SetOutParamObject<IListItem*, HolderSetter::Method>;
    constexpr lua_CFunction setValue = swigrt::SetOutParamObject<IListItem*, HolderSetter::Attribute>;
    swigrt::Class<out_param<IListItem*>>("out_paramIListItemp_2", "out_param<molvo::IListItem *> *")
        .Method<GetItemOut>("get")
        .Method<set>("set")
        .Property<GetItemOut, setValue>("value");
    swigrt::OutParamClass<Vector3>("out_paramVector3_2", "out_param<molvo::Vector3 > *");
    swigrt::OutParamClass<Vector3F>("out_paramVector3F_2", "out_param<molvo::Vector3F > *");
    return true;
  }();
  (void)defined;
  for (swig_type_info* type : {swigrt::TypeOf<out_param<IListItem*>>(), swigrt::TypeOf<out_param<Vector3>>(),
                               swigrt::TypeOf<out_param<Vector3F>>()}) {
    module.types.push_back(type);
  }
}

namespace sequential_bindings {

inline void DefineHookTypes(swigrt::ModuleDefinition& module) {
  static const bool defined = [] {
    swigrt::Class<Vector3F>("Vector3F", "molvo::Vector3F *")
        .Constructor(swigrt::FunctionWrapper<NewVector>)
        .Property<GetX, SetX>("x")
        .Property<GetY, SetY>("y")
        .Property<GetZ, SetZ>("z");
    swigrt::NameType<ISequentialItemGenerator>("molvo::ISequentialItemGenerator *");
    swigrt::NameType<ICollectionNotify>("ICollectionNotify *");
    return true;
  }();
  (void)defined;
  module.types.push_back(swigrt::TypeOf<Vector3F>());
  DefineOutParamTypes(module);
}

// --- the generators of T ---
template <class T>
struct Of {
  using Base = SequentialItemGeneratorBase<T>;
  using Library = SequentialLibraryGenerator<T>;
  using Lua = LUASequentialGenerator<T>;

  // The collection's share of the data item, keeping the generator's
  // userdata alive; nil outside the sequence.
  static swigrt::SharedItem<std::shared_ptr<T>> GetDataByRealizedIndex(Base& generator, std::uint32_t position) {
    return {generator.ShareDataByRealizedIndex(position)};
  }
  static swigrt::Counted<ICollection<T>> GetCollectionSwig(Base& generator) {
    return {generator.GetCollection().get()};
  }
  static void SetCollectionSwig(Base& generator, ICollection<T>* collection) { generator.SetCollection(collection); }

  static swigrt::EventFace ItemCreated(Base& generator) { return {&generator.ItemCreated}; }
  static swigrt::EventFace ItemDestroyed(Base& generator) { return {&generator.ItemDestroyed}; }
  static swigrt::EventFace HeaderCreated(Base& generator) { return {&generator.HeaderCreated}; }
  static swigrt::EventFace HeaderDestroyed(Base& generator) { return {&generator.HeaderDestroyed}; }
  static swigrt::EventFace GroupFunction(Base& generator) { return {&generator.GroupFunction}; }
  static swigrt::EventFace ExtendCanCreateHeaders(Base& generator) { return {&generator.ExtendCanCreateHeaders}; }
  static swigrt::EventFace ExtendInternalCreateHeader(Base& generator) {
    return {&generator.ExtendInternalCreateHeader};
  }
  static swigrt::EventFace ExtendInternalCreateNode(Base& generator) { return {&generator.ExtendInternalCreateNode}; }
  static swigrt::EventFace ExtendInternalGetHeaderSize(Base& generator) {
    return {&generator.ExtendInternalGetHeaderSize};
  }
  static swigrt::EventFace ExtendInternalGetItemSize(Base& generator) { return {&generator.ExtendInternalGetItemSize}; }

  // (collection, movie, library name, character id); the movie must be one.
  static swigrt::Owned<Library> NewLibrary(ICollection<T>* collection, Movie& movie, BString libraryName,
                                           std::int32_t characterId) {
    return {new Library(collection, &movie, std::move(libraryName), characterId)};
  }
  static swigrt::Owned<Lua> NewLua(ICollection<T>* collection) { return {new Lua(collection)}; }

  // (self, movie, library name, character id or name): a number chooses the id.
  static int SetHeaderComponentOf4(lua_State* L) {
    Library& generator = swigrt::Self<Library>(L);
    Movie* movie = swigrt::ReadPointer<Movie>(L, 2);
    BString libraryName = calvane::ScriptValue<BString>::Read(L, 3);
    const bool set =
        lua_type(L, 4) == LUA_TNUMBER
            ? generator.SetHeaderComponent(movie, std::move(libraryName), luaconv::ReadInteger<std::int32_t>(L, 4))
            : generator.SetHeaderComponent(movie, libraryName, calvane::ScriptValue<BString>::Read(L, 4));
    lua_pushboolean(L, set);
    return 1;
  }
  static int SetHeaderComponent(lua_State* L) {
    static const std::string wrapper = ScriptName("SequentialLibraryGenerator") + "_SetHeaderComponent";
    return swigrt::DispatchByCount(L, wrapper.c_str(), {{4, SetHeaderComponentOf4}});
  }
  static swigrt::Watched<IListItem> CreateComponentFromLibrary(Lua& generator, Movie* movie, BString libraryName,
                                                               std::int32_t characterId) {
    return {generator.CreateComponentFromLibrary(movie, std::move(libraryName), characterId)};
  }

  static std::string ScriptName(const char* family) { return family + std::string(name); }
  static std::string Readable(const char* family) { return "molvo::" + std::string(family) + "<" + typeName + " > *"; }

  static inline const char* name = "";      // of T in script class names
  static inline const char* typeName = "";  // T's own
};

}  // namespace sequential_bindings

// `name` makes the script class names; `typeName` is T's own name. Both
// must live as long as the process (string literals).
template <class T>
void DefineSequentialGeneratorClasses(swigrt::ModuleDefinition& module, const char* name, const char* typeName) {
  using Of = sequential_bindings::Of<T>;
  using swigrt::Class;
  sequential_bindings::DefineHookTypes(module);
  static const bool defined = [name, typeName] {
    Of::name = name;
    Of::typeName = typeName;
    static const std::string baseName = Of::ScriptName("SequentialItemGeneratorBase");
    static const std::string libraryName = Of::ScriptName("SequentialLibraryGenerator");
    static const std::string luaName = Of::ScriptName("LUASequentialGenerator");
    Class<typename Of::Base>(baseName.c_str(), Of::Readable("SequentialItemGeneratorBase").c_str())
        .template BaseClass<ISequentialItemGenerator, ICollectionNotify>()
        .template Method<Of::GetDataByRealizedIndex>("GetDataByRealizedIndex")
        .template Method<Of::GetCollectionSwig>("GetCollectionSwig")
        .template Method<Of::SetCollectionSwig>("SetCollectionSwig")
        .template Property<Of::GetCollectionSwig, Of::SetCollectionSwig>("Collection")
        .template ReadOnly<Of::ItemCreated>("ItemCreated")
        .template ReadOnly<Of::ItemDestroyed>("ItemDestroyed")
        .template ReadOnly<Of::HeaderCreated>("HeaderCreated")
        .template ReadOnly<Of::HeaderDestroyed>("HeaderDestroyed")
        .template ReadOnly<Of::GroupFunction>("GroupFunction")
        .template ReadOnly<Of::ExtendCanCreateHeaders>("ExtendCanCreateHeaders")
        .template ReadOnly<Of::ExtendInternalCreateHeader>("ExtendInternalCreateHeader")
        .template ReadOnly<Of::ExtendInternalCreateNode>("ExtendInternalCreateNode")
        .template ReadOnly<Of::ExtendInternalGetHeaderSize>("ExtendInternalGetHeaderSize")
        .template ReadOnly<Of::ExtendInternalGetItemSize>("ExtendInternalGetItemSize");
    Class<typename Of::Library>(libraryName.c_str(), Of::Readable("SequentialLibraryGenerator").c_str())
        .Constructor(swigrt::FunctionWrapper<Of::NewLibrary>)
        .template BaseClass<typename Of::Base, ISequentialItemGenerator, ICollectionNotify>()
        .template Method<Of::SetHeaderComponent>("SetHeaderComponent");
    Class<typename Of::Lua>(luaName.c_str(), Of::Readable("LUASequentialGenerator").c_str())
        .Constructor(swigrt::FunctionWrapper<Of::NewLua>)
        .template BaseClass<typename Of::Base, ISequentialItemGenerator, ICollectionNotify>()
        .template Method<Of::CreateComponentFromLibrary>("CreateComponentFromLibrary");
    return true;
  }();
  (void)defined;
  for (swig_type_info* type : {swigrt::TypeOf<typename Of::Base>(), swigrt::TypeOf<typename Of::Library>(),
                               swigrt::TypeOf<typename Of::Lua>()}) {
    module.types.push_back(type);
  }
}

}  // namespace molvo
