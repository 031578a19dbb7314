// The application object and what hangs off it (soft keys, the flick
// detector, the navigation sensor with its wheel events, named loggers) as
// scripts see them.
#include "app/application/application.h"
#include "app/dialogs/dialog_manager.h"
#include "app/input/key_input.h"
#include "app/input/vintrel.h"
#include "app/navigation/navigation.h"
#include "app/navigator/navigator.h"
#include "app/softkeys/softkey.h"
#include "app/softkeys/softkey_state.h"
#include "foundation/binding/binding.h"
#include "foundation/log/log_line.h"
#include "foundation/log/scoped_log.h"
#include "platform/shell/shell_visibility.h"
#include "platform/windows/window.h"
#include "swig/core/core_parts.h"

namespace Lumvik::Bindings {

namespace {

using Services::Navigator::Navigator;
using Services::Navigator::NavigatorMode;
using Services::Navigator::WheelDirection;
using Services::Navigator::WheelEvent;
using Services::Vintrel::Vintrel;
using swigrt::Class;

constexpr int kMinimize = 6;  // ShowWindow: minimise

// --- Application ---
swigrt::Presented<Application> Instance() { return {&Application::Instance()}; }

// The side is fixed by the index given to SetSoftkey. Scripts thus see two named methods and do
// not need the SoftkeyState constants.
void SetLeftSoftkey(Application& application, const Softkey& softkey) {
  application.SetSoftkey(SoftkeyState::kLeft, softkey);
}
void SetRightSoftkey(Application& application, const Softkey& softkey) {
  application.SetSoftkey(SoftkeyState::kRight, softkey);
}
// Fixed parts of the application.
swigrt::Dependent<Vintrel> GetVintrel(Application& application) { return {&application.GetFlickDetector()}; }
// The navigator belongs to the application, so the script gets its address without ownership. The
// store and the logs below are counted instead, and a script's handle holds its own share of them.
swigrt::Dependent<Navigator> GetNavigator(Application& application) { return {&application.GetNavigator()}; }
swigrt::Counted<Services::Store> GetStore(Application& application) { return {application.GetStore()}; }
swigrt::Counted<Log::IScopedLog> GetScopedLog(Application& application, const BString& name) {
  return {application.GetScopedLog(name)};
}
void SetTopMost(Application& application, bool topMost) { application.SetTopMost(topMost); }
// The fourth argument is read and not used.
void ProcessKey(Application& application, std::int32_t kind, std::int32_t keyCode, bool, std::int32_t flag) {
  // The key is dropped without an error when input is off or no movie is loaded. The second test
  // also protects the dereference in the call that follows.
  if (!application.IsInputEnabled() || !application.GetMovie()) return;
  // The qualified name reaches the function outside this namespace, where an unqualified one would
  // find this wrapper first. A script's ProcessKey(1, 13, true, 0) arrives there as kind 1, key 13
  // and flag 0.
  Lumvik::ProcessKey(*application.GetMovie(), kind, keyCode, flag);
}
// The panel argument is accepted but has no effect, and no panel opens. The call leaves one line
// in the "Application" log, so a script that asks for the panel can be traced.
void ShowInputPanel(Application& application, std::int32_t) {
  LogLine(application.GetScopedLog(u"Application"), 1, u"SIP is currently disabled in Lumvik, so not displaying it.");
}
// Does nothing, matching ShowInputPanel, which opens nothing. The method stays callable, so
// scripts that pair the two calls run without an error.
void HideInputPanel(Application&) {}
// Either source is enough: a hidden application with a shell flag of 1 still reads as visible. A
// script that sets Visibility to false can therefore read true straight afterwards.
bool GetVisibility(Application& application) { return application.IsVisible() || shell::GetVisibilityFlag() != 0; }
void SetVisibility(Application& application, bool visible) {
  if (visible) {
    // SW_SHOWNORMAL brings a minimised window back to its normal size and has to come first, since
    // SetForegroundWindow does not restore a minimised window by itself.
    win::ShowWindow(application.GetHWND(), win::SW_SHOWNORMAL);
    win::SetForegroundWindow(application.GetHWND());
  } else {
    // Hiding means minimising: the window continues to exist, and the branch above can bring it
    // back. Windows activates the next window itself, so no foreground call is needed here.
    win::ShowWindow(application.GetHWND(), kMinimize);
  }
}
BString GetBroadcastMessage(Application& application) { return application.GetBroadcastMessage(); }

// --- Softkey ---
int ConstructSoftkey(lua_State* L) {
  return CallLuaGuarded(L, [L] {
    // The constructor is chosen by the number of arguments: none gives an empty softkey, two give
    // text and callback, three add the context. A single argument has no row, so a text alone does
    // not select a constructor.
    return swigrt::DispatchByCount(L, "new_Softkey",
                                   {{0, swigrt::Construct<Softkey>},
                                    {2, swigrt::Construct<Softkey, BString, LuaObject>},
                                    {3, swigrt::Construct<Softkey, BString, LuaObject, LuaObject>}});
  });
}

BString GetText(Softkey& softkey) { return softkey.GetText(); }
void SetText(Softkey& softkey, BString text) {
  // The softkey is replaced as a whole. The new one is fully built from the old callback and
  // context before the assignment, so those two survive a change of text; SetContext and
  // SetCallbackFunction work the same way for their part.
  softkey = Softkey(std::move(text), softkey.GetCallback(), softkey.GetContext());
}
LuaObject GetContext(Softkey& softkey) { return softkey.GetContext(); }
void SetContext(Softkey& softkey, LuaObject context) {
  softkey = Softkey(softkey.GetText(), softkey.GetCallback(), std::move(context));
}
// A handle of type "LuaFunction *", which has no class: scripts can only hand it back.
swigrt::Owned<LuaObject> GetCallbackFunction(Softkey& softkey) { return {new LuaObject(softkey.GetCallback())}; }
// Serves both the method and the `connect` attribute, so assigning a function to `connect` swaps
// the callback and keeps text and context.
void SetCallbackFunction(Softkey& softkey, LuaObject callback) {
  softkey = Softkey(softkey.GetText(), std::move(callback), softkey.GetContext());
}

// --- WheelEvent: setters of a null event do nothing ---
template <auto Field>
auto GetWheelField(WheelEvent& wheel) {
  // Plain `auto` drops the reference, so the field is returned as a copy and one template serves
  // fields of different types.
  return wheel.*Field;
}
// Written against the Lua stack, with the event at index 1 and the new value at index 2, because a
// setter taking a WheelEvent reference could not let a null event pass quietly.
template <auto Field>
int SetWheelField(lua_State* L) {
  using Value = std::remove_reference_t<decltype(std::declval<WheelEvent&>().*Field)>;
  auto* wheel = swigrt::ReadPointer<WheelEvent>(L, 1);
  // The value is converted to the field's own type, taken from the member pointer. It is read only
  // when there is an event, so with a null event even an unsuitable value goes unnoticed.
  if (wheel) wheel->*Field = calvane::ScriptValue<Value>::Read(L, 2);
  return 0;
}
template <auto Field>
void WheelAttribute(Class<WheelEvent>& wheel, const char* name) {
  // Getter and setter are made from the same member pointer, so an attribute cannot read one field
  // and write another.
  wheel.Property<GetWheelField<Field>, SetWheelField<Field>>(name);
}

void DefineClasses() {
  // No constructor is given: scripts get the object from Application_Instance. Where a part has
  // both a method and an attribute, such as GetStore and Store, the two rows name the same
  // function and give the same answer.
  Class<Application>("Application", "Lumvik::Application *")
      .Method<Watch<&Application::GetDialogManager>>("GetDialogManager")
      .Method<&Application::SaveSoftkeyState>("SaveSoftkeyState")
      .Method<&Application::RestoreSoftkeySate>("RestoreSoftkeySate")
      .Method<SetLeftSoftkey>("SetLeftSoftkey")
      .Method<SetRightSoftkey>("SetRightSoftkey")
      .Method<&Application::LockSoftkeyState>("LockSoftkeyState")
      .Method<&Application::UnlockSoftkeyState>("UnlockSoftkeyState")
      .Method<GetVintrel>("GetVintrel")
      .Method<Watch<&Application::GetNavigation>>("GetNavigation")
      .Method<GetNavigator>("GetNavigator")
      .Method<GetStore>("GetStore")
      .Method<&Application::GetTopMost>("GetTopMost")
      .Method<SetTopMost>("SetTopMost")
      .Method<GetScopedLog>("GetScopedLog")
      .Method<&Application::AllowInputProcessing>("AllowInputProcessing")
      .Method<ProcessKey>("ProcessKey")
      .Method<ShowInputPanel>("ShowInputPanel")
      .Method<HideInputPanel>("HideInputPanel")
      .Method<GetVisibility>("GetVisibility")
      .Method<SetVisibility>("SetVisibility")
      .Method<GetBroadcastMessage>("GetBroadcastMessage")
      .Method<&Application::GetOrientation>("GetOrientation")
      .Method<&Application::SetOrientation>("SetOrientation")
      .ReadOnly<Watch<&Application::GetDialogManager>>("DialogManager")
      .ReadOnly<GetVintrel>("Vintrel")
      .ReadOnly<Watch<&Application::GetNavigation>>("Navigation")
      .ReadOnly<GetNavigator>("Navigator")
      .ReadOnly<GetStore>("Store")
      .Property<&Application::GetTopMost, SetTopMost>("TopMost")
      .Property<GetVisibility, SetVisibility>("Visibility")
      .ReadOnly<GetBroadcastMessage>("BroadcastMessage")
      .Property<&Application::GetOrientation, &Application::SetOrientation>("Orientation")
      .Event<&Application::OnVisibilityChanged>("OnVisibilityChanged")
      .Event<&Application::OnBroadcastMessageChanged>("OnBroadcastMessageChanged")
      .Event<&Application::OnOrientationChanged>("OnOrientationChanged");

  // The attributes are in lower case and go through the same functions as the methods. Setting
  // `text` therefore rebuilds the softkey just as SetText does.
  Class<Softkey>("Softkey", "Lumvik::Softkey *")
      .Constructor(ConstructSoftkey)
      .Method<GetText>("GetText")
      .Method<SetText>("SetText")
      .Method<GetContext>("GetContext")
      .Method<SetContext>("SetContext")
      .Method<GetCallbackFunction>("GetCallbackFunction")
      .Method<SetCallbackFunction>("SetCallbackFunction")
      .Property<GetText, SetText>("text")
      .Property<GetContext, SetContext>("context")
      .Property<GetCallbackFunction, SetCallbackFunction>("connect");
  // The name is needed by GetCallbackFunction, which returns a LuaObject as an owned handle and
  // not as a plain Lua value.
  swigrt::NameType<LuaObject>("LuaFunction *");

  Class<Vintrel>("Vintrel", "Lumvik::Services::Vintrel::Vintrel *")
      .Method<&Vintrel::DisableAll>("DisableAll")
      .Method<&Vintrel::GetVerticalEnabled>("GetVerticalEnabled")
      .Method<&Vintrel::SetVerticalEnabled>("SetVerticalEnabled")
      .Method<&Vintrel::GetHorizontalEnabled>("GetHorizontalEnabled")
      .Method<&Vintrel::SetHorizontalEnabled>("SetHorizontalEnabled")
      .Property<&Vintrel::GetVerticalEnabled, &Vintrel::SetVerticalEnabled>("VerticalEnabled")
      .Property<&Vintrel::GetHorizontalEnabled, &Vintrel::SetHorizontalEnabled>("HorizontalEnabled")
      .Event<&Vintrel::OnUp>("OnUp")
      .Event<&Vintrel::OnDown>("OnDown")
      .Event<&Vintrel::OnLeft>("OnLeft")
      .Event<&Vintrel::OnRight>("OnRight");

  // The mode can be set but has no getter here, so a script that needs the current mode has to
  // remember what it set.
  Class<Navigator>("Navigator", "Lumvik::Services::Navigator::Navigator *")
      .Method<&Navigator::SetMode>("SetMode")
      .Event<&Navigator::OnSwipeUp>("OnSwipeUp")
      .Event<&Navigator::OnSwipeDown>("OnSwipeDown")
      .Event<&Navigator::OnSwipeLeft>("OnSwipeLeft")
      .Event<&Navigator::OnSwipeRight>("OnSwipeRight")
      .Event<&Navigator::OnWheel>("OnWheel")
      .Event<&Navigator::OnWheelEnd>("OnWheelEnd");

  // Held in a variable because WheelAttribute adds to an existing class object; the five calls
  // that follow each attach one readable and writable field.
  Class<WheelEvent> wheel("WheelEvent", "Lumvik::Services::Navigator::WheelEvent *");
  WheelAttribute<&WheelEvent::direction>(wheel, "direction");
  WheelAttribute<&WheelEvent::speed>(wheel, "speed");
  WheelAttribute<&WheelEvent::startPosition>(wheel, "startPosition");
  WheelAttribute<&WheelEvent::currentPosition>(wheel, "currentPosition");
  WheelAttribute<&WheelEvent::totalMovement>(wheel, "totalMovement");

  // No methods are attached here: GetScopedLog gives a script a counted handle that it can keep or
  // pass to functions expecting a log.
  Class<Log::IScopedLog>("IScopedLog", "Lumvik::Log::IScopedLog *");

  swigrt::Enumeration<InputPanel>("InputPanel", "Lumvik::InputPanel *");
  swigrt::Enumeration<ScreenOrientation>("ScreenOrientation", "Lumvik::ScreenOrientation *");
  swigrt::Enumeration<NavigatorMode>("NavigatorMode", "Lumvik::Services::Navigator::NavigatorMode *");
  swigrt::Enumeration<WheelDirection>("WheelDirection", "Lumvik::Services::Navigator::WheelDirection *");
}

}  // namespace

// The classes are registered first, then their types and the one function are appended to the
// caller's module. Entries already in the module stay in place, so several parts can fill the same
// definition one after another.
void DefineApplicationClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  // A class or enumeration added to DefineClasses needs an entry here too; the registration and
  // this list are kept in step by hand.
  for (swig_type_info* type :
       {swigrt::TypeOf<LuaObject>(), swigrt::TypeOf<Application>(), swigrt::TypeOf<InputPanel>(),
        swigrt::TypeOf<Log::IScopedLog>(), swigrt::TypeOf<ScreenOrientation>(), swigrt::TypeOf<Navigator>(),
        swigrt::TypeOf<NavigatorMode>(), swigrt::TypeOf<WheelDirection>(), swigrt::TypeOf<WheelEvent>(),
        swigrt::TypeOf<Vintrel>(), swigrt::TypeOf<Softkey>()}) {
    module.types.push_back(type);
  }
  // This is the way in for scripts: the flick detector, the navigator, the store and the logs are
  // all reached from the object it returns.
  module.functions.push_back({"Application_Instance", swigrt::FunctionWrapper<Instance>});
}

}  // namespace Lumvik::Bindings
