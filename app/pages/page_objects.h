// Registers the page tree's configured classes with the loader's factory:
// ComponentReference, Page, PageGroup and PreloadImage. Pages and component
// references are made with `host`, which must outlive them. UI thread.
#pragma once

#include "app/config/configured_object_factory.h"
#include "app/pages/page_host.h"

namespace Lumvik {

void RegisterPageObjects(ConfiguredObjectFactory& factory, IPageHost& host);

}  // namespace Lumvik
