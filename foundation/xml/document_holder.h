// The loaded form of one XML file, shared by every node that walks it.
//
// Files are UTF-16 with a byte-order mark (FF FE). The text after the mark is
// converted to UTF-8 and parsed in place by rapidxml with its default
// options, so node names and values point into the holder's own buffer; they
// are UTF-8, and references such as "&#233;" come out as UTF-8 too. The
// holder lives as long as one shared pointer to it: every XmlNode of the
// document holds one (the count is interlocked, so nodes may go on any
// thread). The document goes first, then the buffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

#include "foundation/url/url.h"
#include "foundation/xml/markup_depth.h"

namespace calvane {

struct FastFree {
  void operator()(void* block) const noexcept;
};
using XmlTextBuffer = std::unique_ptr<char, FastFree>;

struct XmlDocumentHolder {
  explicit XmlDocumentHolder(XmlTextBuffer utf8) : text(std::move(utf8)) {}

  XmlTextBuffer text;  // NUL-terminated UTF-8, parsed in place
  rapidxml::xml_document<char> document;
};

// Reads and parses the file the location names (its ToString text is a device
// path). Null when the file cannot be opened or read, is empty, lacks the
// little-endian byte-order mark (a swapped mark counts as lacking it), nests
// deeper than kMaxXmlNesting or does not parse. Then `*problem`, when asked
// for, says why, for a person: the file "cannot be opened: <reason>", "is
// empty", "is not UTF-16 with its byte-order mark", "has elements nested
// deeper than 256" or "does not parse: <what> at line <n>". Never throws.
std::shared_ptr<XmlDocumentHolder> LoadXmlDocument(const URL& location, std::string* problem = nullptr) noexcept;

// The same over the 16-bit units of a file already in memory (mark first).
std::shared_ptr<XmlDocumentHolder> ParseXmlDocument(std::u16string_view fileUnits) noexcept;

// The first element child of the document, or null.
rapidxml::xml_node<char>* RootElement(const XmlDocumentHolder& holder);

}  // namespace calvane
