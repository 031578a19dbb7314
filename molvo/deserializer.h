// A node of the engine's deserializer: what an object that loads itself
// from a movie's saved data reads.
//
// Children and values are looked up by key, the HashName of their name
// (molvo_base/types.h). A lookup that finds nothing gives an empty result.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/string/bstring.h"

namespace molvo {

class IDeserializerNode {
 public:
  virtual ~IDeserializerNode() = default;
  virtual std::unique_ptr<IDeserializerNode> GetChild(std::int32_t key) const = 0;
  virtual std::optional<BString> GetText(std::int32_t key) const = 0;
  virtual std::optional<std::int32_t> GetNumber(std::int32_t key) const = 0;
};

}  // namespace molvo
