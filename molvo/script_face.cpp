#include "molvo/script_face.h"

#include <array>
#include <stdexcept>
#include <string>

#include "foundation/script/lua_event_face.h"
#include "platform/lua/convert.h"
#include "platform/lua/guard.h"
#include "molvo/asset.h"
#include "molvo/base/debug.h"
#include "molvo/list.h"
#include "molvo/movie.h"
#include "foundation/url/url.h"
#include "foundation/url/web_url.h"
#include "foundation/binding/binding.h"

namespace molvo {

namespace {

BString ReadBString(lua_State* L, int index) {
  const std::u16string text = luaconv::ReadText(L, index);
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

void PushAsset(lua_State* L, Asset* asset) {
  if (asset) {
    asset->CreateScriptObject(L);
  } else {
    lua_pushnil(L);
  }
}

template <class T>
T* Self(lua_State* L, EngineClass engineClass = EngineClass::Asset) {
  void* object = nullptr;
  if (!script::ConvertScriptObject(L, 1, EngineType(engineClass), &object)) {
    throw std::runtime_error("Invalid argument 1");
  }
  T* self = nullptr;
  if constexpr (std::is_same_v<T, Movie>) {
    self = static_cast<Movie*>(object);
  } else {
    self = dynamic_cast<T*>(static_cast<Asset*>(object));
  }
  if (!self) throw std::runtime_error("molvo: the object is null or of another class");
  return self;
}

// --- Asset ---
int AssetGetName(lua_State* L) {
  luaconv::PushText(L, Self<Asset>(L)->GetName().view());
  return 1;
}
int AssetGetParent(lua_State* L) {
  PushAsset(L, Self<Asset>(L)->GetParent());
  return 1;
}
int AssetFindChild(lua_State* L) {
  const std::u16string name = luaconv::ReadText(L, 2);
  PushAsset(L, Self<Asset>(L)->FindFirstByName(name));
  return 1;
}
int AssetGetChildCount(lua_State* L) {
  luaconv::PushInteger(L, Self<Asset>(L)->GetChildren().size());
  return 1;
}
int AssetOnUpdate(lua_State* L) {
  calvane::detail::PushLuaEventFace(L, &Self<Asset>(L)->OnUpdate);
  return 1;
}
int AssetOnLoad(lua_State* L) {
  calvane::detail::PushLuaEventFace(L, &Self<Asset>(L)->OnLoad);
  return 1;
}

// --- Component ---
int ComponentSetColor(lua_State* L) {
  Self<Component>(L)->SetColor(Color::FromArgb(luaconv::ReadInteger<std::uint32_t>(L, 2)));
  return 0;
}
int ComponentGetColor(lua_State* L) {
  luaconv::PushInteger(L, Self<Component>(L)->GetColor().ToArgb());
  return 1;
}
int ComponentSetOpacity(lua_State* L) {
  Self<Component>(L)->SetOpacity(luaconv::ReadFixed(L, 2));
  return 0;
}
int ComponentGetOpacity(lua_State* L) {
  luaconv::PushFixed(L, Self<Component>(L)->GetOpacity());
  return 1;
}
int ComponentSetPosition(lua_State* L) {
  Self<Component>(L)->SetPosition(luaconv::ReadInteger<std::int32_t>(L, 2), luaconv::ReadInteger<std::int32_t>(L, 3));
  return 0;
}
int ComponentGetPosition(lua_State* L) {
  Component* self = Self<Component>(L);
  luaconv::PushInteger(L, self->GetX());
  luaconv::PushInteger(L, self->GetY());
  return 2;
}
int ComponentSetSize(lua_State* L) {
  Self<Component>(L)->SetSize(luaconv::ReadInteger<std::int32_t>(L, 2), luaconv::ReadInteger<std::int32_t>(L, 3));
  return 0;
}
int ComponentGetSize(lua_State* L) {
  Component* self = Self<Component>(L);
  luaconv::PushInteger(L, self->GetWidth());
  luaconv::PushInteger(L, self->GetHeight());
  return 2;
}
int ComponentSetVisible(lua_State* L) {
  Self<Component>(L)->SetVisible(lua_toboolean(L, 2) != 0);
  return 0;
}
int ComponentIsVisible(lua_State* L) {
  lua_pushboolean(L, Self<Component>(L)->IsVisible());
  return 1;
}
int ComponentSetImage(lua_State* L) {
  lua_pushboolean(L, Self<Component>(L)->SetImage(ReadBString(L, 2)));
  return 1;
}
int ComponentSetClipCharacter(lua_State* L) {
  lua_pushboolean(L, Self<Component>(L)->SetComponentClipCharacter(ReadBString(L, 2), ReadBString(L, 3)));
  return 1;
}

// --- Text ---
int TextSetText(lua_State* L) {
  Self<GLESText>(L)->SetText(ReadBString(L, 2));
  return 0;
}
int TextGetText(lua_State* L) {
  luaconv::PushText(L, Self<GLESText>(L)->GetText().view());
  return 1;
}
int TextGetStringWidth(lua_State* L) {
  luaconv::PushInteger(L, Self<GLESText>(L)->GetStringWidth(ReadBString(L, 2)));
  return 1;
}

// --- List and list items ---
int ListSetFirstVisible(lua_State* L) {
  Self<List>(L)->SetFirstVisible(luaconv::ReadInteger<std::int32_t>(L, 2));
  return 0;
}
int ListGetFirstVisible(lua_State* L) {
  luaconv::PushInteger(L, Self<List>(L)->GetFirstVisible());
  return 1;
}
int ListItemIsFocused(lua_State* L) {
  lua_pushboolean(L, Self<ComponentListItem>(L)->IsFocused());
  return 1;
}

// --- Movie ---
int MovieFindAsset(lua_State* L) {
  const std::u16string name = luaconv::ReadText(L, 2);
  PushAsset(L, Self<Movie>(L, EngineClass::Movie)->FindAsset(name));
  return 1;
}
int MovieGetRoot(lua_State* L) {
  PushAsset(L, Self<Movie>(L, EngineClass::Movie)->GetRoot());
  return 1;
}
int MovieGetString(lua_State* L) {
  luaconv::PushText(L, Self<Movie>(L, EngineClass::Movie)->GetLocale().GetString(ReadBString(L, 2)).view());
  return 1;
}
int MovieGetFrameCount(lua_State* L) {
  luaconv::PushInteger(L, Self<Movie>(L, EngineClass::Movie)->GetFrameCount());
  return 1;
}

// --- the molvo table ---
int FaceTextWidth(lua_State* L) {
  const std::int32_t height = lua_isnoneornil(L, 2) ? 20 : luaconv::ReadInteger<std::int32_t>(L, 2);
  luaconv::PushInteger(L, GetTextWidth(ReadBString(L, 1), height));
  return 1;
}
int FaceTrace(lua_State* L) {
  Debug::Trace(luaconv::ReadUtf8(L, 1));
  return 0;
}

#define MOLVO_METHOD(name, function) {name, LuaGuarded<function>}

swig_lua_method kAssetMethods[] = {MOLVO_METHOD("GetName", AssetGetName),
                                   MOLVO_METHOD("GetParent", AssetGetParent),
                                   MOLVO_METHOD("FindChild", AssetFindChild),
                                   MOLVO_METHOD("GetChildCount", AssetGetChildCount),
                                   {nullptr, nullptr}};
swig_lua_attribute kAssetAttributes[] = {{"OnUpdate", LuaGuarded<AssetOnUpdate>, nullptr},
                                         {"OnLoad", LuaGuarded<AssetOnLoad>, nullptr},
                                         {nullptr, nullptr, nullptr}};
swig_lua_method kComponentMethods[] = {MOLVO_METHOD("SetColor", ComponentSetColor),
                                       MOLVO_METHOD("GetColor", ComponentGetColor),
                                       MOLVO_METHOD("SetOpacity", ComponentSetOpacity),
                                       MOLVO_METHOD("GetOpacity", ComponentGetOpacity),
                                       MOLVO_METHOD("SetPosition", ComponentSetPosition),
                                       MOLVO_METHOD("GetPosition", ComponentGetPosition),
                                       MOLVO_METHOD("SetSize", ComponentSetSize),
                                       MOLVO_METHOD("GetSize", ComponentGetSize),
                                       MOLVO_METHOD("SetVisible", ComponentSetVisible),
                                       MOLVO_METHOD("IsVisible", ComponentIsVisible),
                                       MOLVO_METHOD("SetImage", ComponentSetImage),
                                       MOLVO_METHOD("SetClipCharacter", ComponentSetClipCharacter),
                                       {nullptr, nullptr}};
swig_lua_method kTextMethods[] = {MOLVO_METHOD("SetText", TextSetText), MOLVO_METHOD("GetText", TextGetText),
                                  MOLVO_METHOD("GetStringWidth", TextGetStringWidth), {nullptr, nullptr}};
swig_lua_method kListMethods[] = {MOLVO_METHOD("SetFirstVisible", ListSetFirstVisible),
                                  MOLVO_METHOD("GetFirstVisible", ListGetFirstVisible), {nullptr, nullptr}};
swig_lua_method kListItemMethods[] = {MOLVO_METHOD("IsFocused", ListItemIsFocused), {nullptr, nullptr}};
swig_lua_method kMovieMethods[] = {MOLVO_METHOD("FindAsset", MovieFindAsset),
                                   MOLVO_METHOD("GetRoot", MovieGetRoot),
                                   MOLVO_METHOD("GetString", MovieGetString),
                                   MOLVO_METHOD("GetFrameCount", MovieGetFrameCount),
                                   {nullptr, nullptr}};
swig_lua_attribute kNoAttributes[] = {{nullptr, nullptr, nullptr}};

constexpr std::size_t kClassCount = 7;

struct ClassShape {
  const char* scriptName;
  const char* mangled;
  const char* readable;
  swig_lua_method* methods;
  swig_lua_attribute* attributes;
  int base;  // index of the base class, -1 for none
};

constexpr std::array<ClassShape, kClassCount> kShapes = {{
    {"Asset", "_p_molvo__Asset", "molvo::Asset *", kAssetMethods, kAssetAttributes, -1},
    {"Group", "_p_molvo__Group", "molvo::Group *", nullptr, kNoAttributes, 0},
    {"Component", "_p_molvo__Component", "molvo::Component *", kComponentMethods, kNoAttributes, 1},
    {"GLESText", "_p_molvo__GLESText", "molvo::GLESText *", kTextMethods, kNoAttributes, 2},
    {"List", "_p_molvo__List", "molvo::List *", kListMethods, kNoAttributes, 2},
    {"ComponentListItem", "_p_molvo__ComponentListItem", "molvo::ComponentListItem *", kListItemMethods,
     kNoAttributes, 2},
    {"Movie", "_p_molvo__Movie", "molvo::Movie *", kMovieMethods, kNoAttributes, -1},
}};

bool DerivesFrom(std::size_t derived, std::size_t base) {
  for (int at = static_cast<int>(derived); at >= 0; at = kShapes[at].base) {
    if (static_cast<std::size_t>(at) == base) return true;
  }
  return false;
}

// The records, linked once: every type lists itself first, then the engine
// classes derived from it (the same object address: single inheritance).
struct Records {
  std::array<swig_type_info, kClassCount> types{};
  std::array<swig_lua_class, kClassCount> classes{};
  std::array<std::array<swig_lua_class*, 2>, kClassCount> bases{};
  std::array<std::array<swig_cast_info, kClassCount>, kClassCount> casts{};

  Records() {
    for (std::size_t c = 0; c < kClassCount; ++c) {
      const ClassShape& shape = kShapes[c];
      bases[c] = {shape.base >= 0 ? &classes[shape.base] : nullptr, nullptr};
      classes[c] = swig_lua_class{shape.scriptName, &types[c], nullptr, nullptr, shape.methods,
                                  shape.attributes, bases[c].data(), nullptr, nullptr};
      types[c] = swig_type_info{shape.mangled, shape.readable, nullptr, nullptr, &classes[c], 0};
    }
    for (std::size_t c = 0; c < kClassCount; ++c) {
      std::size_t used = 0;
      auto append = [&](std::size_t d) {
        swig_cast_info& entry = casts[c][used];
        entry = swig_cast_info{&types[d], nullptr, nullptr, used ? &casts[c][used - 1] : nullptr};
        if (used) casts[c][used - 1].next = &entry;
        ++used;
      };
      append(c);
      for (std::size_t d = 0; d < kClassCount; ++d) {
        if (d != c && DerivesFrom(d, c)) append(d);
      }
      types[c].cast = &casts[c][0];
    }
  }
};

Records& TheRecords() {
  static Records records;
  return records;
}

// --- locations ---
template <class Location>
int NewLocation(lua_State* L) {
  return CallLuaGuarded(L, [L] {
    swigrt::PushOwned(L, new Location(swigrt::ReadBString(L, 1)));
    return 1;
  });
}

BString UrlToString(calvane::URL& url) { return url.ToString(); }

const swigrt::ModuleDefinition& LocationModule() {
  static const swigrt::ModuleDefinition module = [] {
    swigrt::Class<calvane::URL>("URL", "calvane::URL *")
        .Constructor(NewLocation<calvane::URL>)
        .Method<UrlToString>("ToString")
        .Method<&calvane::URL::GetParameter>("GetParameter")
        .Method<&calvane::URL::SetParameter>("SetParameter")
        .Method<&calvane::URL::HasParameter>("HasParameter");
    swigrt::Class<calvane::WebURL>("WebURL", "calvane::WebURL *")
        .Constructor(NewLocation<calvane::WebURL>)
        .BaseClass<calvane::URL>();
    return swigrt::ModuleDefinition{"molvo", {swigrt::TypeOf<calvane::URL>(), swigrt::TypeOf<calvane::WebURL>()}, {}, {}};
  }();
  return module;
}

}  // namespace

swig_type_info* EngineType(EngineClass engineClass) {
  return &TheRecords().types[static_cast<std::size_t>(engineClass)];
}

void OpenEngineFace(lua_State* L, Movie* movie) {
  lua_newtable(L);
  lua_pushcfunction(L, LuaGuarded<FaceTextWidth>);
  lua_setfield(L, -2, "TextWidth");
  lua_pushcfunction(L, LuaGuarded<FaceTrace>);
  lua_setfield(L, -2, "Trace");
  const calvane::SwigScriptObject face = movie->GetScriptObject();
  SwigPushNewObject_molvo(L, face.object, face.type, face.own ? 1 : 0);
  lua_setfield(L, -2, "movie");
  lua_setglobal(L, "molvo");
  swigrt::OpenModule(L, LocationModule());
}

}  // namespace molvo

swig_type_info* calvane::ScriptType<molvo::Asset>::record = molvo::EngineType(molvo::EngineClass::Asset);
