#include "swig/core/core_module.h"

#include "foundation/binding/out_param_class.h"
#include "platform/lua/guard.h"
#include "swig/core/core_parts.h"
#include "foundation/binding/binding.h"

namespace Lumvik::Bindings {

namespace {

// The holder through which a handler answers a native boolean.
void DefineOutParamBool(swigrt::ModuleDefinition& module) {
  module.types.push_back(swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *"));
}

const swigrt::ModuleDefinition& CoreModule() {
  static const swigrt::ModuleDefinition module = [] {
    swigrt::ModuleDefinition definition{"core", {}, {}, {}};
    DefineNavigationClasses(definition);
    DefineDialogClasses(definition);
    DefineGeneratorClasses(definition);
    DefineApplicationClasses(definition);
    DefineServiceClasses(definition);
    DefineOutParamBool(definition);
    definition.types.push_back(swigrt::EventFaceType());  // its class comes with the engine's bindings
    return definition;
  }();
  return module;
}

int OpenCore(lua_State* L) { return swigrt::OpenModule(L, CoreModule()); }

}  // namespace

int Open(lua_State* L) { return LuaGuarded<OpenCore>(L); }

}  // namespace Lumvik::Bindings
