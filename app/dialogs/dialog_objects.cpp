/*
 * Gives the factory a way to make each dialog class. DialogItem needs its own creator, since its
 * constructor takes the host.
 */
#include "app/dialogs/dialog_objects.h"

#include "app/dialogs/dialog_manager.h"

namespace Lumvik {

void RegisterDialogObjects(ConfiguredObjectFactory& factory, IPageHost& host) {
  factory.Register<DialogManager>();
  factory.Register<Dialog>();
  factory.Register<SimpleDialog>();
  factory.Register<DialogGroup>();
  factory.Register<DialogItem>([&host] { return std::make_unique<DialogItem>(host); });
}

}  // namespace Lumvik
