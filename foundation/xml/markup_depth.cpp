/*
 * Counts open elements by jumping from one '<' to the next, without recursion, so deep nesting
 * costs no stack here. The skip functions consume one comment, declaration or tag and return the
 * position after it; a null return ends the walk in NestsDeeperThan with the answer false. The
 * scans rely on the closing NUL to stop.
 */
#include "foundation/xml/markup_depth.h"

#include <cstring>
#include <string_view>

namespace calvane {

namespace {

bool IsSpace(char unit) { return unit == ' ' || unit == '\n' || unit == '\r' || unit == '\t'; }

bool IsNameUnit(char unit) { return unit != 0 && !IsSpace(unit) && unit != '/' && unit != '>' && unit != '?'; }

bool IsAttributeNameUnit(char unit) { return IsNameUnit(unit) && unit != '<' && unit != '=' && unit != '!'; }

const char* SkipSpace(const char* at) {
  while (IsSpace(*at)) ++at;
  return at;
}

// Each Skip answers the position after the construct, or null at a malformed
// end (where the parser stops too).
const char* SkipPast(const char* at, const char* end) {
  const char* found = std::strstr(at, end);
  return found ? found + std::strlen(end) : nullptr;
}

const char* SkipDoctype(const char* at) {
  while (*at != '>') {
    if (*at == 0) return nullptr;
    if (*at++ != '[') continue;
    // A '>' inside the brackets belongs to an inner declaration and must not end the DOCTYPE.
    for (int brackets = 1; brackets > 0; ++at) {
      if (*at == 0) return nullptr;
      if (*at == '[') ++brackets;
      if (*at == ']') --brackets;
    }
  }
  return at + 1;
}

// `at` is on the '!' of "<!".
const char* SkipMarkupDeclaration(const char* at) {
  // Nine units cover the longest opening compared below, and strnlen stops early at the NUL.
  const std::string_view rest(at, strnlen(at, 9));
  if (rest.starts_with("!--")) return SkipPast(at + 3, "-->");
  if (rest.starts_with("![CDATA[")) return SkipPast(at + 8, "]]>");
  if (rest.starts_with("!DOCTYPE") && IsSpace(at[8])) return SkipDoctype(at + 9);
  return SkipPast(at + 1, ">");
}

// `at` is on the first unit of the element name; `opens` tells whether the
// tag has content (not "/>").
const char* SkipStartTag(const char* at, bool& opens) {
  const char* name = at;
  while (IsNameUnit(*at)) ++at;
  if (at == name) return nullptr;
  at = SkipSpace(at);
  while (IsAttributeNameUnit(*at)) {
    while (IsAttributeNameUnit(*at)) ++at;
    at = SkipSpace(at);
    if (*at != '=') return nullptr;
    at = SkipSpace(at + 1);
    const char quote = *at;
    if (quote != '"' && quote != '\'') return nullptr;
    // Jumps to the matching quote, so a '<' or '>' inside the value is not taken for markup.
    at = std::strchr(at + 1, quote);
    if (!at) return nullptr;
    at = SkipSpace(at + 1);
  }
  opens = *at == '>';
  if (opens) return at + 1;
  return at[0] == '/' && at[1] == '>' ? at + 2 : nullptr;
}

}  // namespace

bool NestsDeeperThan(const char* text, int limit) {
  int depth = 0;
  for (const char* at = std::strchr(text, '<'); at; at = at ? std::strchr(at, '<') : nullptr) {
    ++at;
    if (*at == '/') {
      // A stray end tag must not push the depth below zero, or later nesting would be counted too
      // low.
      if (depth > 0) --depth;
      at = SkipPast(at, ">");
    } else if (*at == '?') {
      at = SkipPast(at + 1, "?>");
    } else if (*at == '!') {
      at = SkipMarkupDeclaration(at);
    } else {
      bool opens = false;
      at = SkipStartTag(at, opens);
      // With limit 2, "<a><b><c>" answers true at "<c>", while "<a><b><c/>" does not, as "<c/>"
      // opens nothing.
      if (opens && ++depth > limit) return true;
    }
  }
  return false;
}

}  // namespace calvane
