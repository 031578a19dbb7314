// Registers the dialog classes with the page description loader's factory:
// DialogManager, Dialog, SimpleDialog, DialogGroup and DialogItem. Items are
// made with `host` (their titles are localized through it), which must
// outlive them. UI thread.
#pragma once

#include "app/config/configured_object_factory.h"
#include "app/pages/page_host.h"

namespace Lumvik {

void RegisterDialogObjects(ConfiguredObjectFactory& factory, IPageHost& host);

}  // namespace Lumvik
