// How deeply the elements of a markup text nest, found before parsing.
//
// The parser descends one level of recursion per open element, so a hostile
// file of nested elements could exhaust the stack. This walk follows the
// markup the way the parser does (comments, CDATA sections, declarations,
// processing instructions and quoted attribute values hide their '<'), so it
// sees every element the parser would open; where the markup is malformed the
// parser stops, and so does the walk. Pure function.
#pragma once

namespace calvane {

// Elements nested deeper than this make a document unreadable: the parsers
// and the table conversion descend one level per element.
inline constexpr int kMaxXmlNesting = 256;

// Whether open elements in `text` (NUL-terminated UTF-8 markup) nest deeper
// than `limit`.
bool NestsDeeperThan(const char* text, int limit);

}  // namespace calvane
