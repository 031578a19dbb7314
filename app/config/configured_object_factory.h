// Lumvik::ConfiguredObjectFactory: which class the loader makes for each
// element name of the page description.
//
// The table maps the element name of each kind (configured_object.h) to a
// maker of new, default objects. Each subsystem registers its own classes, so
// the loader depends on none of them:
//
//   factory.Register<Lumvik::Navigation>();                    // new Navigation()
//   factory.Register<Lumvik::Page>([&host] { return std::make_unique<Lumvik::Page>(host); });
//
// A class is registered under the element name of its `kKind`; registering
// a kind again replaces its maker. `Application` elements are never created
// (no class may register that kind). Elements whose kind has no maker are
// skipped with their content, like elements of unknown names.
//
// Filled at start-up and then read by the loader; UI thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "app/config/configured_object.h"

namespace Lumvik {

class ConfiguredObjectFactory {
 public:
  using Maker = std::function<std::unique_ptr<IConfiguredObject>()>;

  // `make` answers a std::unique_ptr<T> to a new, default object.
  template <class T, class Make>
  void Register(Make make) {
    static_assert(T::kKind != ConfiguredObjectKind::Application, "Application elements are never created");
    RegisterMaker(ElementName(T::kKind), [make = std::move(make)]() -> std::unique_ptr<IConfiguredObject> {
      return std::unique_ptr<T>(make());
    });
  }
  template <class T>
  void Register() {
    Register<T>([] { return std::make_unique<T>(); });
  }

  // Whether elements of that name are created.
  bool Creates(std::u16string_view elementName) const;
  // A new object for the element name; null when none is registered for it.
  std::unique_ptr<IConfiguredObject> Create(std::u16string_view elementName) const;

 private:
  void RegisterMaker(std::u16string_view elementName, Maker make);
  const Maker* Find(std::u16string_view elementName) const;

  std::array<Maker, kConfiguredObjectKindCount> m_Makers;  // by kind code
};

}  // namespace Lumvik
