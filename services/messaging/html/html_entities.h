// The character entities a mail body's text shows decoded: a fixed table of
// 141 entity texts, each replaced by one character, applied in table order.
//
// Only these exact spellings are replaced (no other numeric references, no
// other letter case). "&nbsp;" and the other fixed-width spaces give an
// ordinary space. Replacing runs the table in order over the whole text, each
// entity left to right without rescanning its own replacements; since "&amp;"
// comes before "&lt;", "&amp;lt;" ends up as "<", while "&amp;#43;" stays
// "&#43;". Pure functions, any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace Lumvik::messaging {

struct HtmlEntity {
  std::u16string_view text;
  char16_t replacement;
};

// The table, in the order it is applied.
std::span<const HtmlEntity> HtmlEntityTable();

// `text` with the table applied, in one pass.
std::u16string ReplaceHtmlEntities(std::u16string_view text);

}  // namespace Lumvik::messaging
