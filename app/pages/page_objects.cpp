/*
 * Tells the factory how to make each page tree class.
 */
#include "app/pages/page_objects.h"

#include "app/pages/component_reference.h"
#include "app/pages/page_group.h"
#include "app/pages/preload_image.h"

namespace Lumvik {

void RegisterPageObjects(ConfiguredObjectFactory& factory, IPageHost& host) {
  // The lambdas capture the host by reference, since these two classes cannot be constructed
  // without it.
  factory.Register<ComponentReference>([&host] { return std::make_unique<ComponentReference>(host); });
  factory.Register<Page>([&host] { return std::make_unique<Page>(host); });
  factory.Register<PageGroup>();
  factory.Register<PreloadImage>();
}

}  // namespace Lumvik
