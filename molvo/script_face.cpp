/*
 * Declares the engine's classes to the binding toolkit once per process and sets up the molvo
 * table in each movie's Lua state. The small free functions adapt C++ members to what scripts can
 * take: asset pointers go out as Presented, colours as one number, pairs as two results.
 * EngineModule runs the definitions on first use, and EngineType and PushSharedImage call it
 * before they touch a type record, so callers need no set-up of their own.
 */
#include "molvo/script_face.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "foundation/binding/binding.h"
#include "foundation/url/url.h"
#include "foundation/url/web_url.h"
#include "molvo/asset.h"
#include "molvo/list.h"
#include "molvo/movie.h"
#include "molvo/sequential_feed.h"
#include "molvo_base/debug.h"

namespace molvo {

namespace {

using swigrt::Class;
using swigrt::Presented;

// Shared by the ReadsSelfAs checks below; scripts see this text when they call a method on an
// asset or movie that has gone.
constexpr const char* kNotThisClass = "molvo: the object is null or of another class";

// --- Asset ---
Presented<Asset> GetParent(Asset& asset) { return {asset.GetParent()}; }
// Presented hands the object out as its dynamic class, not as a bare Asset, so a text found by
// name arrives with SetText.
Presented<Asset> FindChild(Asset& asset, std::u16string_view name) { return {asset.FindFirstByName(name)}; }
// Counts direct children only, not the whole subtree.
std::size_t GetChildCount(Asset& asset) { return asset.GetChildren().size(); }

// --- Component ---
void SetColor(Component& component, std::uint32_t argb) { component.SetColor(Color::FromArgb(argb)); }
// Colours cross as a single unsigned number: opaque 0xFF336699 reaches the script as 4281558681.
std::uint32_t GetColor(Component& component) { return component.GetColor().ToArgb(); }
void SetOpacity(Component& component, calvane::Fixed16 opacity) { component.SetOpacity(opacity.raw); }
calvane::Fixed16 GetOpacity(Component& component) { return {component.GetOpacity()}; }
// The tuple becomes two Lua results, x then y.
std::tuple<std::int32_t, std::int32_t> GetPosition(Component& component) {
  return {component.GetX(), component.GetY()};
}
std::tuple<std::int32_t, std::int32_t> GetSize(Component& component) {
  return {component.GetWidth(), component.GetHeight()};
}
// Shows a copy of `image` as the component's texture; false for an empty image.
bool SetTextureImage(Component& component, const Image& image) {
  SPTextureResource texture;
  // On failure the component is not touched and keeps the texture it had.
  if (!CreateTexture(image, texture)) return false;
  component.SetTexture(std::move(texture));
  return true;
}
// (component, texture, uv): shows the part `uv` of a shared texture, such as a
// contact's picture; a nil texture clears the image.
void SetTexture(Component& component, SPTextureResource* texture, RectF* uv) {
  // A nil uv means the whole texture, 0 to kFixedOne on both axes. The handle is copied, so the
  // script's own stays usable afterwards.
  component.SetTexture(texture ? *texture : SPTextureResource(), uv ? *uv : RectF{0, 0, kFixedOne, kFixedOne});
}
bool SetClipCharacter(Component& component, const BString& library, const BString& character) {
  return component.SetComponentClipCharacter(library, character);
}

// --- Movie ---
Presented<Asset> FindAsset(Movie& movie, std::u16string_view name) { return {movie.FindAsset(name)}; }
// Null while no movie is loaded, since the root exists only between Load and Unload.
Presented<Group> GetRoot(Movie& movie) { return {movie.GetRoot()}; }
BString GetString(Movie& movie, const BString& key) { return movie.GetLocale().GetString(key); }

// --- the molvo table ---
std::int32_t TextWidth(const BString& text, std::optional<std::int32_t> fontHeight) {
  // The default of 20 is the same as the manifest's default fontheight, so a width measured
  // without a height fits a text entry that sets none.
  return GetTextWidth(text, fontHeight.value_or(20));
}
void Trace(std::string_view utf8) { Debug::Trace(utf8); }

BString UrlToString(calvane::URL& url) { return url.ToString(); }

// (list, generator): an item or a sequential generator (nil: none) feeds
// the list; the script keeps it alive meanwhile.
int SetGenerator(lua_State* L) {
  // Works on the Lua stack itself, unlike the typed functions above, because its second argument
  // may be one of two unrelated pointer types.
  List& list = swigrt::Self<List>(L);
  void* sequence = nullptr;
  // The sequential type is tried first; whatever does not convert to it, nil included, is read as
  // a plain feed instead.
  if (!lua_isnoneornil(L, 2) && swigrt::Convert(L, 2, swigrt::TypeOf<ISequentialItemGenerator>(), &sequence)) {
    list.SetSequence(static_cast<ISequentialItemGenerator*>(sequence));
  } else {
    list.SetFeed(swigrt::ReadPointer<IListFeed>(L, 2));
  }
  return 0;
}

// Every engine class reads its object as an Asset: Asset's cast list names
// them all (single inheritance: the same address).
void DefineEngineClasses() {
  // These four get a name but no methods here, as scripts just pass them on: the feeds to
  // SetGenerator, the texture and the RectF to SetTexture.
  swigrt::NameType<IListFeed>("molvo::IListFeed *");                                // item generators convert to it
  swigrt::NameType<ISequentialItemGenerator>("molvo::ISequentialItemGenerator *");  // and sequential ones to this
  swigrt::NameType<SPTextureResource>("molvo::SPTextureResource *");  // handed out by services (contact pictures)
  swigrt::NameType<RectF>("molvo::RectF *");
  // Every collection, result and generator counts through this face.
  Class<ICollectionNotify>("ICollectionNotify", "ICollectionNotify *").Method<&ICollectionNotify::GetCount>("GetCount");
  Class<Asset>("Asset", "molvo::Asset *")
      .ReadsSelfAs<Asset>(kNotThisClass)
      .Method<&Asset::GetName>("GetName")
      .Method<GetParent>("GetParent")
      .Method<FindChild>("FindChild")
      .Method<GetChildCount>("GetChildCount")
      .Event<&Asset::OnUpdate>("OnUpdate")
      .Event<&Asset::OnLoad>("OnLoad");
  Class<Group>("Group", "molvo::Group *").ReadsSelfAs<Asset>(kNotThisClass).BaseClass<Asset>();
  // Each derived class lists its whole chain, nearest base first, and not just its direct parent:
  // List gives Component, Group, Asset. A class added here needs the same.
  Class<Component>("Component", "molvo::Component *")
      .ReadsSelfAs<Asset>(kNotThisClass)
      .BaseClass<Group, Asset>()
      .Method<SetColor>("SetColor")
      .Method<GetColor>("GetColor")
      .Method<SetOpacity>("SetOpacity")
      .Method<GetOpacity>("GetOpacity")
      .Method<&Component::SetPosition>("SetPosition")
      .Method<GetPosition>("GetPosition")
      .Method<&Component::SetSize>("SetSize")
      .Method<GetSize>("GetSize")
      .Method<&Component::SetVisible>("SetVisible")
      .Method<&Component::IsVisible>("IsVisible")
      .Method<&Component::SetImage>("SetImage")
      .Method<SetTextureImage>("SetTextureImage")
      .Method<SetTexture>("SetTexture")
      .Method<SetClipCharacter>("SetClipCharacter");
  // Has no ReadsSelfAs: an image is not an Asset, and scripts hold a share of it instead of
  // watching a life token.
  Class<Image>("Image", "molvo::Image *").Method<&Image::GetWidth>("GetWidth").Method<&Image::GetHeight>("GetHeight");
  Class<GLESText>("GLESText", "molvo::GLESText *")
      .ReadsSelfAs<Asset>(kNotThisClass)
      .BaseClass<Component, Group, Asset>()
      .Method<&GLESText::SetText>("SetText")
      .Method<&GLESText::GetText>("GetText")
      .Method<&GLESText::GetStringWidth>("GetStringWidth");
  Class<List>("List", "molvo::List *")
      .ReadsSelfAs<Asset>(kNotThisClass)
      .BaseClass<Component, Group, Asset>()
      .Method<&List::SetFirstVisible>("SetFirstVisible")
      .Method<&List::GetFirstVisible>("GetFirstVisible")
      .Method<SetGenerator>("SetGenerator");
  Class<ComponentListItem>("ComponentListItem", "molvo::ComponentListItem *")
      .ReadsSelfAs<Asset>(kNotThisClass)
      .BaseClass<Component, Group, Asset>()
      .Method<&ComponentListItem::IsFocused>("IsFocused");
  // Stands outside the Asset chain, so it reads its object as a Movie and has no base class.
  Class<Movie>("Movie", "molvo::Movie *")
      .ReadsSelfAs<Movie>(kNotThisClass)
      .Method<FindAsset>("FindAsset")
      .Method<GetRoot>("GetRoot")
      .Method<GetString>("GetString")
      .Method<&Movie::GetFrameCount>("GetFrameCount");

  // OnUpdate and OnLoad reach scripts as event faces; this defines the class that gives those
  // Connect and Disconnect.
  swigrt::DefineEventFaceClass();
  Class<calvane::URL>("URL", "calvane::URL *")
      .Constructor(swigrt::Construct<calvane::URL, BString>)
      .Method<UrlToString>("ToString")
      .Method<&calvane::URL::GetParameter>("GetParameter")
      .Method<&calvane::URL::SetParameter>("SetParameter")
      .Method<&calvane::URL::HasParameter>("HasParameter");
  // Adds only its own constructor; the methods come from URL through the base class.
  Class<calvane::WebURL>("WebURL", "calvane::WebURL *")
      .Constructor(swigrt::Construct<calvane::WebURL, BString>)
      .BaseClass<calvane::URL>();
}

// The engine classes are defined with it; opening it sets the location classes.
const swigrt::ModuleDefinition& EngineModule() {
  // The static's initialiser runs once, and every Lua state then shares the one module.
  // DefineEngineClasses must not call EngineType or EngineModule, because re-entering a static's
  // initialisation is undefined behaviour.
  static const swigrt::ModuleDefinition module = [] {
    DefineEngineClasses();
    // Only the two location classes are listed, so opening the module offers scripts constructors
    // for these and none for assets or movies.
    return swigrt::ModuleDefinition{
        "molvo", {swigrt::TypeOf<calvane::URL>(), swigrt::TypeOf<calvane::WebURL>()}, {}, {}};
  }();
  return module;
}

constexpr swig_lua_method kTableFunctions[] = {{"TextWidth", swigrt::FunctionWrapper<TextWidth>},
                                               {"Trace", swigrt::FunctionWrapper<Trace>}};

}  // namespace

swig_type_info* EngineType(EngineClass engineClass) {
  EngineModule();
  switch (engineClass) {
    case EngineClass::Asset: return swigrt::TypeOf<Asset>();
    case EngineClass::Group: return swigrt::TypeOf<Group>();
    case EngineClass::Component: return swigrt::TypeOf<Component>();
    case EngineClass::Text: return swigrt::TypeOf<GLESText>();
    case EngineClass::List: return swigrt::TypeOf<List>();
    case EngineClass::ListItem: return swigrt::TypeOf<ComponentListItem>();
    case EngineClass::Movie: return swigrt::TypeOf<Movie>();
  }
  // Reached only by a value outside the enumeration; pushing an object with a null type gives nil.
  return nullptr;
}

void OpenEngineFace(lua_State* L, Movie* movie) {
  lua_newtable(L);
  for (const swig_lua_method& function : kTableFunctions) {
    // lua_setfield pops the function, so the table is back on top for the next round and for the
    // movie below.
    lua_pushcfunction(L, function.func);
    lua_setfield(L, -2, function.name);
  }
  // The movie presents itself through GetScriptObject, which watches its life token; molvo.movie
  // therefore does not keep the movie alive.
  swigrt::PushPresented(L, movie);
  lua_setfield(L, -2, "movie");
  // Pops the table, which leaves the stack as it was on entry before the module is opened.
  lua_setglobal(L, "molvo");
  swigrt::OpenModule(L, EngineModule());
}

void PushSharedImage(lua_State* L, std::shared_ptr<const Image> image) {
  EngineModule();  // defines the Image class
  swigrt::PushScriptObject(L, calvane::ScriptShared(swigrt::TypeOf<Image>(), std::move(image)));
}

}  // namespace molvo

void SwigPushNewObject_molvo(lua_State* L, const calvane::SwigScriptObject& object) {
  swigrt::PushScriptObject(L, object);
}

// This initialiser normally runs at program start and defines the engine classes then, ahead of
// any movie. The definitions must therefore not rely on statics of other source files, whose
// initialisation order is not fixed.
swig_type_info* calvane::ScriptType<molvo::Asset>::record = molvo::EngineType(molvo::EngineClass::Asset);
