/*
 * Keeps one maker per kind code and finds it by element name; Creates and Create share Find, so
 * they agree on which names can be made.
 */
#include "app/config/configured_object_factory.h"

namespace Lumvik {

void ConfiguredObjectFactory::RegisterMaker(std::u16string_view elementName, Maker make) {
  const auto kind = KindOfElement(elementName);
  if (kind) m_Makers[static_cast<std::size_t>(*kind)] = std::move(make);
}

// The pointer refers into m_Makers, so it must not outlive the factory. A kind never registered
// holds an empty std::function, which counts as false.
const ConfiguredObjectFactory::Maker* ConfiguredObjectFactory::Find(std::u16string_view elementName) const {
  const auto kind = KindOfElement(elementName);
  if (!kind || *kind == ConfiguredObjectKind::Application) return nullptr;
  const Maker& make = m_Makers[static_cast<std::size_t>(*kind)];
  return make ? &make : nullptr;
}

bool ConfiguredObjectFactory::Creates(std::u16string_view elementName) const { return Find(elementName) != nullptr; }

std::unique_ptr<IConfiguredObject> ConfiguredObjectFactory::Create(std::u16string_view elementName) const {
  const Maker* make = Find(elementName);
  return make ? (*make)() : nullptr;
}

}  // namespace Lumvik
