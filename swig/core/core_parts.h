// The parts of the core bindings module, one per family of classes; each
// defines its classes once per process and adds its types and global
// functions to the module definition. The constants of every family stand
// in one table (CoreConstants). UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/binding/binding.h"
#include "foundation/binding/constant_table.h"
#include "foundation/binding/runtime.h"

namespace Lumvik::Bindings {

// Enumerations of the script face that have no native type of their own.
enum InputPanel : std::int32_t { InputPanel_Keyboard = 0 };
enum ScreenOrientation : std::int32_t { ScreenOrientation_Portrait = 0, ScreenOrientation_Landscape = 1 };

void DefineNavigationClasses(swigrt::ModuleDefinition& module);
void DefineDialogClasses(swigrt::ModuleDefinition& module);
void DefineApplicationClasses(swigrt::ModuleDefinition& module);
void DefineGeneratorClasses(swigrt::ModuleDefinition& module);
void DefineServiceClasses(swigrt::ModuleDefinition& module);
void DefineXmlClasses(swigrt::ModuleDefinition& module);
void DefineQueryClasses(swigrt::ModuleDefinition& module);

// The module's constant table, in the order scripts have always seen the constants.
swigrt::ConstantTable CoreConstants();

// `Watch<&Owner::GetX>` is a method wrapper answering what the getter
// answers, held by that object's life token (calvane::Watchable): the shell
// owns it and may drop it, and a script that kept it then reads it as gone.
template <auto Getter>
struct WatchedGetter;
template <class R, class C, R* (C::*Getter)()>
struct WatchedGetter<Getter> {
  static swigrt::Watched<R> Get(C& self) { return {(self.*Getter)()}; }
};
template <class R, class C, R* (C::*Getter)() const>
struct WatchedGetter<Getter> {
  static swigrt::Watched<R> Get(C& self) { return {(self.*Getter)()}; }
};
template <auto Getter>
inline constexpr auto Watch = &WatchedGetter<Getter>::Get;

}  // namespace Lumvik::Bindings
