// Lumvik::IDeserializer: the reader of one element of the page description.
//
// A configured object calls the read operations that its element has (see
// the attribute rules of xml_deserializer.h) and `LoadObjects` to create its
// children. Required attributes that are absent or unreadable throw
// `DeserializationError` ("deserialization error"); loading stops there and
// the objects already attached stay with their owners. Optional attributes
// that are absent leave their defaults. UI thread.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "app/config/configured_object.h"
#include "foundation/string/bstring.h"
#include "foundation/url/url.h"

namespace Lumvik {

class DeserializationError : public std::runtime_error {
 public:
  DeserializationError() : std::runtime_error("deserialization error") {}
};

class IDeserializer {
 public:
  virtual ~IDeserializer() = default;

  // Creates, reads and attaches every configured child of the element to `owner`.
  virtual void LoadObjects(IConfiguredObject& owner) = 0;
  // `MolvoPath`: required.
  virtual void ReadMolvoPath(calvane::URL& path) = 0;
  // `MolvoPath` and `Component` (required), `SmartComponent` (default false).
  virtual void ReadComponentReference(calvane::URL& path, BString& component, bool& smartComponent) = 0;
  // `Order` (required), `Default` (false), `PackageName` (required), `Title`
  // (empty), `ExternalScriptPath` (empty location), `Visibility` (true), read in that order.
  virtual void ReadPage(std::int32_t& order, bool& isDefault, BString& packageName, BString& title,
                        calvane::URL& externalScriptPath, bool& visibility) = 0;
  // `PackageName`: required.
  virtual void ReadPackageName(BString& packageName) = 0;
  // `Title`: optional; true when present (`title` untouched otherwise).
  virtual bool ReadTitle(BString& title) = 0;
  // `Path`: required.
  virtual void ReadPath(calvane::URL& path) = 0;
};

}  // namespace Lumvik
