// Configured objects: what the elements of the page description file become.
//
// Every element of lumvik.xml that the loader understands names a kind
// (`ConfiguredObjectKind`); the kind's code is also the order in which the
// loader processes a parent's children and the code the parent receives with
// each child. An object reads its own attributes and children in
// `Deserialize` and receives each finished child through
// `AttachConfiguredObject`, which takes ownership.
//
// Receivers decide by the kind code what a child is, never by a cast of the
// object: `KindCast` gives the object as the class of that kind only when the
// code matches. Each configured class names its kind as `static constexpr
// ConfiguredObjectKind kKind`, and the factory registers it under the element
// name of that kind (configured_object_factory.h), so a kind code always
// comes with an object of the class that declares it.
//
// Objects are created, read and attached on the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/string/bstring.h"

namespace Lumvik {

class IDeserializer;

enum class ConfiguredObjectKind : std::int32_t {
  ComponentReference = 0,
  Page = 1,
  PageGroup = 2,
  Navigation = 3,
  Application = 4,  // processed in order but never created
  DialogManager = 5,
  Dialog = 6,
  DialogGroup = 7,
  DialogItem = 8,
  SimpleDialog = 9,
  PreloadImage = 10,
};

inline constexpr std::int32_t kConfiguredObjectKindCount = 11;

// The element name of a kind ("ComponentReference", "Page", ...).
std::u16string_view ElementName(ConfiguredObjectKind kind);
// The kind an element name stands for (case-sensitive); none for other names.
std::optional<ConfiguredObjectKind> KindOfElement(std::u16string_view elementName);

class IConfiguredObject {
 public:
  virtual ~IConfiguredObject() = default;
  // Receives one child: its kind code, its `Name` and the object, which the
  // receiver owns from now on. The base version keeps nothing.
  virtual void AttachConfiguredObject(std::int32_t kind, const BString& name,
                                      std::unique_ptr<IConfiguredObject> object);
  // Reads the object's attributes through `reader` and, for objects with
  // children, asks it to load them with the object as owner. Throws what the
  // reader throws (DeserializationError, location errors).
  virtual void Deserialize(IDeserializer& reader) = 0;
};

// `object` as T when `kind` is T's kind; otherwise null, and the object is
// destroyed (a receiver that does not keep a kind discards it).
template <class T>
std::unique_ptr<T> KindCast(std::int32_t kind, std::unique_ptr<IConfiguredObject> object) {
  if (kind != static_cast<std::int32_t>(T::kKind)) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

}  // namespace Lumvik
