// The parts of the core bindings module, one per family of classes; each
// defines its classes once per process and adds its types, global functions
// and constants to the module definition. UI thread.
#pragma once

#include "foundation/binding/runtime.h"

namespace Lumvik::Bindings {

void DefineNavigationClasses(swigrt::ModuleDefinition& module);
void DefineDialogClasses(swigrt::ModuleDefinition& module);
void DefineApplicationClasses(swigrt::ModuleDefinition& module);
void DefineGeneratorClasses(swigrt::ModuleDefinition& module);
void DefineServiceClasses(swigrt::ModuleDefinition& module);

}  // namespace Lumvik::Bindings
