// The tray icons as page scripts see them: CShellNotifyIcon with its OnUpdate
// event, and the engine images of the icons, each holding its own reference
// to the picture until the script releases it.
#include "foundation/binding/binding.h"
#include "foundation/binding/out_param_class.h"
#include "molvo/script_face.h"
#include "platform/lua/guard.h"
#include "services/shell_notify_icon/shell_notify_icon.h"
#include "swig/shellnotifyicon/shellnotifyicon_module.h"

namespace Lumvik::Bindings {

namespace {

using Services::ShellNotifyIcon::CShellNotifyIcon;
using swigrt::Class;

int GetIconImage(lua_State* L) {
  CShellNotifyIcon& tray = swigrt::Self<CShellNotifyIcon>(L);
  molvo::PushSharedImage(L, tray.GetIconImage(swigrt::Arg<std::uint32_t>::Read(L, 2)));
  return 1;
}

void DefineClasses() {
  Class<CShellNotifyIcon>("CShellNotifyIcon", "Lumvik::Services::ShellNotifyIcon::CShellNotifyIcon *")
      .Constructor(swigrt::Construct<CShellNotifyIcon>)
      .Method<&CShellNotifyIcon::InitializeShareMemory>("Initialize")
      .Method<GetIconImage>("GetIconImage")
      .Method<&CShellNotifyIcon::SendEvent>("SendEvent")
      .ReadOnly<swigrt::PushSelfEventFace<CShellNotifyIcon>>("OnUpdate");
}

const swigrt::ModuleDefinition& ShellNotifyIconModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineClasses();
    return swigrt::ModuleDefinition{
        "shellnotifyicon_svc",
        {swigrt::TypeOf<CShellNotifyIcon>(), swigrt::OutParamClass<bool>("out_param_bool", "out_param<bool > *")},
        {},
        {}};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, ShellNotifyIconModule()); }

}  // namespace

int OpenShellNotifyIcon(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
