/*
 * Reads a movie's XML manifest into a MovieContent, or throws ManifestError at the first thing it
 * refuses. ParseManifest prepares the bytes and lets rapidxml parse them in place, then hands each
 * child of the root to the function for its kind, which converts attributes and text and descends
 * further. The nodes point into that byte buffer and are of use only until ParseManifest returns.
 * Script text is padded with line breaks to match the file, which is why a copy from before the
 * parse is kept.
 */
#include "molvo/manifest.h"

#include <rapidxml/rapidxml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "foundation/xml/markup_depth.h"
#include "foundation/xml/markup_line.h"
#include "molvo/movie_trailer.h"

namespace molvo {

namespace {

using Node = rapidxml::xml_node<char>;

std::string_view NameOf(const Node& node) { return {node.name(), node.name_size()}; }

// Null for a missing attribute, an empty string for an empty one. The value ends in a zero because
// the parse flags leave rapidxml's string terminators on.
const char* Attribute(const Node& node, const char* name) {
  const auto* attribute = node.first_attribute(name);
  return attribute ? attribute->value() : nullptr;
}

BString Text16(const char* utf8) { return utf8 ? __UTF8ToBString(utf8) : BString(); }

// Being noreturn lets ParseFlag and ParseAlignment end on a refusal without returning a value.
[[noreturn]] void Refuse(const Node& node, const std::string& what) {
  throw ManifestError("<" + std::string(NameOf(node)) + ">: " + what);
}

std::int32_t Integer(const Node& node, const char* name, std::int32_t fallback) {
  const char* text = Attribute(node, name);
  if (!text) return fallback;
  std::int32_t value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  // The number must take up the whole text: 12px stops early and is refused, as are an empty value
  // and one beyond 32 bits.
  if (error != std::errc() || stop != end) Refuse(node, std::string(name) + " is not a whole number: " + text);
  return value;
}

Color ParseColor(const Node& node, const char* text) {
  const std::size_t length = std::strlen(text);
  std::uint32_t value = 0;
  if (text[0] != '#' || (length != 7 && length != 9) ||
      std::from_chars(text + 1, text + length, value, 16).ptr != text + length) {
    Refuse(node, std::string("colour is not #AARRGGBB or #RRGGBB: ") + text);
  }
  // Six digits carry no alpha and become opaque: #FF8000 reads as 0x00FF8000 and turns into
  // 0xFFFF8000.
  if (length == 7) value |= 0xFF000000u;
  return Color::FromArgb(value);
}

std::int32_t ParseOpacity(const Node& node, const char* text) {
  char* end = nullptr;
  const double percent = std::strtod(text, &end);
  // strtod also reads inf and nan, which isfinite turns away; 12.5 passes and is kept as 12.5
  // times kFixedOne, rounded.
  if (end == text || *end != '\0' || !std::isfinite(percent) || percent < 0 || percent > 100) {
    Refuse(node, std::string("opacity is not a percentage: ") + text);
  }
  return static_cast<std::int32_t>(std::lround(percent * kFixedOne));
}

bool ParseFlag(const Node& node, const char* name, bool fallback) {
  const char* text = Attribute(node, name);
  if (!text) return fallback;
  if (std::strcmp(text, "true") == 0) return true;
  if (std::strcmp(text, "false") == 0) return false;
  Refuse(node, std::string(name) + " is not true or false: " + text);
}

std::string TextOf(const Node& node) {
  std::string text;
  for (const Node* part = node.first_node(); part; part = part->next_sibling()) {
    if (part->type() == rapidxml::node_data || part->type() == rapidxml::node_cdata) {
      text.append(part->value(), part->value_size());
    }
  }
  return text;
}

// The file being read: the parse writes into its text, so lines are counted
// in an untouched copy.
struct Source {
  std::string_view original;
  const char* text;                     // the parsed text, into which the nodes point
  const std::filesystem::path& folder;  // anchors relative image paths

  // Holds only for pointers into the parsed text. The parse rewrites values in place without
  // moving where they begin, so the offset fits the original too.
  std::size_t LineOf(const char* at) const { return calvane::LineAt(original, static_cast<std::size_t>(at - text)); }
};

// Appends the text of the <script> element `script` to `chunk`, after as
// many line breaks as bring the chunk to the line where the text begins in
// the file: Lua's line numbers are then the file's.
void AppendScript(std::string& chunk, const Node& script, const Source& source) {
  const Node* part = script.first_node();
  while (part && part->type() != rapidxml::node_data && part->type() != rapidxml::node_cdata) {
    part = part->next_sibling();
  }
  if (!part) return;
  const std::size_t chunkLines = calvane::LineAt(chunk, chunk.size());
  const std::size_t line = source.LineOf(part->value());
  if (line > chunkLines) {
    chunk.append(line - chunkLines, '\n');
  } else if (!chunk.empty()) {
    chunk += '\n';  // a second script on the same line stays a statement of its own
  }
  chunk += TextOf(script);
}

BString ImagePath(const char* text, const std::filesystem::path& folder) {
  const std::string_view path(text);
  const bool anchored = path.starts_with('/') || path.starts_with('\\') || path.starts_with("file://");
  // With folder movie, img/a.png becomes movie/img/a.png; the joined string is a temporary that
  // lives until Text16 has read it.
  return Text16(anchored ? text : (folder / path).string().c_str());
}

TextAlignment ParseAlignment(const Node& node, const char* text) {
  if (std::strcmp(text, "left") == 0) return TextAlignment::Left;
  if (std::strcmp(text, "center") == 0) return TextAlignment::Centre;
  if (std::strcmp(text, "right") == 0) return TextAlignment::Right;
  Refuse(node, std::string("align is not left, center or right: ") + text);
}

// Runs for every kind of component, so a bad font attribute is refused on a group too. Without
// their attributes, face, height, alignment and text colour keep the defaults of the spec.
void ParseFont(const Node& node, ComponentSpec& spec) {
  FontDescription& font = spec.font;
  if (const char* face = Attribute(node, "font")) font.faceName = Text16(face);
  font.alternateFaceName = Text16(Attribute(node, "altfont"));
  font.height = Integer(node, "fontheight", font.height);
  if (font.height <= 0) Refuse(node, "fontheight must be above 0");
  font.bold = ParseFlag(node, "bold", false);
  font.italic = ParseFlag(node, "italic", false);
  font.underline = ParseFlag(node, "underline", false);
  font.strikeout = ParseFlag(node, "strikeout", false);
  if (const char* align = Attribute(node, "align")) spec.alignment = ParseAlignment(node, align);
  if (const char* color = Attribute(node, "textcolor")) spec.textColor = ParseColor(node, color);
}

// Calls itself for nested elements, so children keep document order and their depth is bounded by
// the nesting check in ParseManifest. Text between elements is skipped.
ComponentSpec ParseComponent(const Node& node, const std::filesystem::path& folder) {
  ComponentSpec spec;
  const std::string_view kind = NameOf(node);
  if (kind == "group") {
    spec.kind = ComponentSpec::Kind::Group;
  } else if (kind == "component") {
    spec.kind = ComponentSpec::Kind::Component;
  } else if (kind == "text") {
    spec.kind = ComponentSpec::Kind::Text;
  } else if (kind == "list") {
    spec.kind = ComponentSpec::Kind::List;
  } else {
    Refuse(node, "not a kind of component");
  }
  spec.name = Text16(Attribute(node, "name"));
  spec.x = Integer(node, "x", 0);
  spec.y = Integer(node, "y", 0);
  spec.width = Integer(node, "width", 0);
  spec.height = Integer(node, "height", 0);
  if (const char* color = Attribute(node, "color")) spec.color = ParseColor(node, color);
  if (const char* image = Attribute(node, "image")) spec.image = ImagePath(image, folder);
  if (const char* opacity = Attribute(node, "opacity")) spec.opacity = ParseOpacity(node, opacity);
  spec.visible = ParseFlag(node, "visible", true);
  spec.text = Text16(Attribute(node, "text"));
  ParseFont(node, spec);
  spec.itemHeight = Integer(node, "itemheight", spec.itemHeight);
  if (spec.itemHeight <= 0) Refuse(node, "itemheight must be above 0");
  spec.clip = Text16(Attribute(node, "clip"));
  for (const Node* child = node.first_node(); child; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) spec.children.push_back(ParseComponent(*child, folder));
  }
  return spec;
}

CharacterEntry ParseCharacter(const Node& node, const Source& source) {
  CharacterEntry entry;
  // A missing id falls back to -1 and so meets the same refusal as a negative one.
  entry.id = Integer(node, "id", -1);
  if (entry.id < 0) Refuse(node, "id must be given and not negative");
  entry.name = Text16(Attribute(node, "name"));
  if (entry.name.length() == 0) Refuse(node, "name must be given");
  entry.type = Text16(Attribute(node, "type"));
  if (entry.type.length() == 0) entry.type = u"ComponentClipCharacter";
  for (const Node* child = node.first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    if (NameOf(*child) == "script") {
      // All scripts of a character share one chunk, each padded towards its own line of the file.
      AppendScript(entry.script, *child, source);
    } else {
      entry.content.push_back(ParseComponent(*child, source.folder));
    }
  }
  return entry;
}

LocaleStrings ParseStrings(const Node& node) {
  LocaleStrings locale;
  locale.locale = Text16(Attribute(node, "locale"));
  if (locale.locale.length() == 0) Refuse(node, "locale must be given");
  for (const Node* child = node.first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    // Refuses the child rather than its parent, so the message names the element that does not
    // fit.
    if (NameOf(*child) != "string" || !Attribute(*child, "key")) Refuse(*child, "expected <string key=...>");
    const std::string text = TextOf(*child);
    locale.strings.emplace_back(Text16(Attribute(*child, "key")), __UTF8ToBString(text.data(), text.size()));
  }
  return locale;
}

}  // namespace

MovieContent ParseManifest(std::vector<std::uint8_t> bytes, const std::filesystem::path& folder) {
  // The trailer comes off first, so that the zero added next directly follows the XML; rapidxml
  // and the nesting check find the end of the text by that zero.
  if (HasMovieTrailer(bytes)) bytes.resize(bytes.size() - kMovieTrailerSize);
  bytes.push_back(0);
  // Must come before the parse: rapidxml and ParseComponent both recurse into nested elements, and
  // this bounds how deep they go.
  if (calvane::NestsDeeperThan(reinterpret_cast<const char*>(bytes.data()), calvane::kMaxXmlNesting)) {
    throw ManifestError("elements nest deeper than " + std::to_string(calvane::kMaxXmlNesting) + " levels");
  }
  // Copied now because the parse writes string ends and decoded entities into the buffer, which
  // would upset the line counts.
  const std::string original(bytes.begin(), bytes.end());
  rapidxml::xml_document<char> document;
  char* const text = reinterpret_cast<char*>(bytes.data());
  const Source source{original, text, folder};
  try {
    // Without this flag rapidxml accepts a closing tag whose name differs from the opening one.
    document.parse<rapidxml::parse_validate_closing_tags>(text);
  } catch (const rapidxml::parse_error& error) {
    const std::size_t offset = static_cast<std::size_t>(error.where<char>() - text);
    throw ManifestError("not well-formed XML at line " + std::to_string(calvane::LineAt(original, offset)) + ": " +
                        error.what());
  }
  // Declarations and comments make no nodes under these parse flags, so the first node is the root
  // element.
  const Node* movie = document.first_node();
  if (!movie || NameOf(*movie) != "movie") throw ManifestError("the root element is not <movie>");

  MovieContent content;
  content.libraryName = Text16(Attribute(*movie, "library"));
  if (const char* background = Attribute(*movie, "background")) content.background = ParseColor(*movie, background);
  for (const Node* child = movie->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    const std::string_view name = NameOf(*child);
    if (name == "strings") {
      content.locales.push_back(ParseStrings(*child));
    } else if (name == "character") {
      content.characters.push_back(ParseCharacter(*child, source));
    } else if (name == "root") {
      // Several root elements add to the same list.
      for (const Node* entry = child->first_node(); entry; entry = entry->next_sibling()) {
        if (entry->type() == rapidxml::node_element) content.root.push_back(ParseComponent(*entry, folder));
      }
    } else if (name == "script") {
      // Each script of the movie gets a chunk of its own, unlike those of a character, and is
      // padded from the top of the file.
      AppendScript(content.scripts.emplace_back(), *child, source);
    } else {
      // An unknown name is an error, so a misspelt element is reported instead of being left out.
      Refuse(*child, "unknown element of <movie>");
    }
  }
  return content;
}

}  // namespace molvo
