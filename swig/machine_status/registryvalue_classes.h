// The script classes of registry values (`registryvalue_*`): one class per
// RegistryValue<Raw, T> instance, with GetValue, SetValue, GetExists and the
// attributes Value, Exists and OnValueChanged. No class has a constructor:
// scripts get values only from attributes of other objects.
//
// The shared classes belong to "machine_status_svc": every module whose
// objects hold registry values calls its DefineRegistryValueClasses
// (machine_status_module.h), which defines each of them once, under its one
// name. DefineRegistryValueClass serves a module for a value type that only
// it hands out (an operator's clock type).
//
// A value's change event is handed out as a dependent of the value's
// userdata, so a script that keeps only the event face keeps the value (and
// the object the value lives in) alive. UI thread only.
#pragma once

#include <type_traits>

#include "foundation/binding/binding.h"
#include "services/machine_status/registryvalue/registryvalue.h"

namespace Lumvik::Bindings {

namespace registryvalue_detail {

// Values whose script form is an object (Time, Color) cross by reference.
template <class Value, class T>
void SetObjectValue(Value& value, const T& object) {
  value.SetValue(object);
}

}  // namespace registryvalue_detail

// The attribute getter of a value member: the value where it lives, keeping
// its owner's userdata alive.
template <auto Member>
swigrt::Dependent<typename swigrt::MemberOf<decltype(Member)>::Value> DependentValue(
    typename swigrt::MemberOf<decltype(Member)>::Owner& owner) {
  return {&(owner.*Member)};
}

// Defines the script class of Value once per process.
template <class Value>
void DefineRegistryValueClass(const char* scriptName, const char* readable) {
  if (swigrt::TypeOf<Value>()->clientdata) return;
  using T = std::remove_cvref_t<decltype(std::declval<Value&>().GetValue())>;
  swigrt::Class<Value> cls(scriptName, readable);
  cls.template Method<&Value::GetValue>("GetValue")
      .template Method<&Value::GetExists>("GetExists")
      .template ReadOnly<&Value::GetExists>("Exists")
      .template ReadOnly<swigrt::PushSelfEventFace<Value>>("OnValueChanged");
  if constexpr (calvane::ScriptReadable<T>) {
    cls.template Method<&Value::SetValue>("SetValue").template Property<&Value::GetValue, &Value::SetValue>("Value");
  } else {
    constexpr auto set = registryvalue_detail::SetObjectValue<Value, T>;
    cls.template Method<set>("SetValue").template Property<&Value::GetValue, set>("Value");
  }
}

}  // namespace Lumvik::Bindings
