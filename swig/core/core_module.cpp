#include "swig/core/core_module.h"

#include "foundation/binding/binding.h"
#include "foundation/binding/out_param_class.h"
#include "foundation/url/url.h"
#include "foundation/url/web_url.h"
#include "molvo/asset.h"
#include "molvo/include/LibraryGenerator.h"
#include "molvo/include/ListSequentialGenerator.h"
#include "molvo/movie.h"
#include "platform/lua/guard.h"
#include "swig/core/core_parts.h"

namespace molvo {
// Scene-graph types the engine names in its signatures; nothing of ours is one.
class Node;
class SceneGraphObject;
}  // namespace molvo

namespace Lumvik::Bindings {

namespace {

// The name "URL" of older signatures: nothing is handed out as one.
struct ScriptURL;

// The holder through which a handler answers a native boolean.
void DefineOutParamBool(swigrt::ModuleDefinition& module) {
  module.types.push_back(swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *"));
}

// The engine's types that the module's signatures name; their classes come
// with the engine's bindings (the scene-graph node types have none). An
// engine list entry converts to the asset it is.
void AddEngineTypes(swigrt::ModuleDefinition& module) {
  swigrt::NameType<molvo::Node>("molvo::Node *");
  swigrt::NameType<molvo::SceneGraphObject>("molvo::SceneGraphObject *");
  swigrt::NameType<ScriptURL>("URL *");
  swigrt::AddCast(swigrt::TypeOf<molvo::Asset>(), swigrt::TypeOf<molvo::IListItem>(), [](void* item, int*) -> void* {
    return dynamic_cast<molvo::Asset*>(static_cast<molvo::IListItem*>(item));
  });
  for (swig_type_info* type :
       {swigrt::TypeOf<molvo::Asset>(), swigrt::TypeOf<molvo::Component>(), swigrt::TypeOf<molvo::Group>(),
        swigrt::TypeOf<molvo::Movie>(), swigrt::TypeOf<molvo::IGenerator>(), swigrt::TypeOf<molvo::ILibraryGenerator>(),
        swigrt::TypeOf<molvo::ISequentialItemGenerator>(), swigrt::TypeOf<molvo::Node>(),
        swigrt::TypeOf<molvo::SceneGraphObject>(), swigrt::TypeOf<ScriptURL>(), swigrt::TypeOf<calvane::URL>(),
        swigrt::TypeOf<calvane::WebURL>(), swigrt::EventFaceType()}) {
    module.types.push_back(type);
  }
}

}  // namespace

const swigrt::ModuleDefinition& CoreModuleDefinition() {
  static const swigrt::ModuleDefinition module = [] {
    swigrt::ModuleDefinition definition{"core", {}, {}, swigrt::ConstantsOf(CoreConstants())};
    DefineNavigationClasses(definition);
    DefineDialogClasses(definition);
    DefineGeneratorClasses(definition);
    DefineApplicationClasses(definition);
    DefineServiceClasses(definition);
    DefineXmlClasses(definition);
    DefineQueryClasses(definition);
    DefineOutParamBool(definition);
    AddEngineTypes(definition);
    return definition;
  }();
  return module;
}

namespace {

int OpenCore(lua_State* L) { return swigrt::OpenModule(L, CoreModuleDefinition()); }

}  // namespace

int Open(lua_State* L) { return LuaGuarded<OpenCore>(L); }

}  // namespace Lumvik::Bindings
