// The entity table applied as it is defined, for checking the one-pass
// replacement: one entity after the other over the whole text, each left to
// right without rescanning its own replacements. Slow; tests and fuzzing only.
#pragma once

#include <string>

#include "services/messaging/html/html_entities.h"

namespace Lumvik::messaging::testing {

inline std::u16string ReplaceEntityByEntity(std::u16string text) {
  for (const HtmlEntity& entity : HtmlEntityTable()) {
    for (std::size_t at = text.find(entity.text); at != std::u16string::npos; at = text.find(entity.text, at + 1)) {
      text.replace(at, entity.text.size(), 1, entity.replacement);
    }
  }
  return text;
}

}  // namespace Lumvik::messaging::testing
