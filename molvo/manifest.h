// The movie file format: a UTF-8 XML manifest, optionally followed by the
// movie trailer (movie_trailer.h), which the reader ignores.
//
//   <movie library="Home" background="#FF000000">
//     <strings locale="en-us"><string key="title">Home</string></strings>
//     <character id="1" name="Page" type="ComponentClipCharacter">
//       <component name="panel" x="0" y="0" width="480" height="100" color="#FF336699"/>
//       <text name="title" x="20" y="20" width="440" height="40" text="Home" fontheight="32" bold="true"/>
//       <script>local self = ... </script>
//     </character>
//     <root>
//       <group name="GizmoDock"/>
//       <group name="ModalDock"/>
//       <component name="background" width="480" height="536" color="#FF000000" clip="Page"/>
//     </root>
//     <script>function OnKeyEvent(kind, code, flag) return false end</script>
//   </movie>
//
// Entries of content: <group>, <component>, <text> and <list itemheight="..">,
// nested freely. A <text> takes text, its font (font and altfont: the two
// face names; fontheight: the size in engine pixels, default 20; bold,
// italic, underline and strikeout: "true"/"false"), align ("left", "center"
// or "right") and textcolor (default white). Every entry takes the
// attributes name, x, y, width,
// height, color ("#AARRGGBB" or "#RRGGBB"), image (a picture file, relative
// to the movie's folder unless absolute or a device path), opacity (percent,
// default 100), visible ("true"/"false") and clip (a character name).
// Character types other than ComponentClipCharacter make plain characters.
// A script's chunk begins with as many line breaks as come before its text
// in the file, so that the lines Lua names are the file's.
// Anything else, and elements nested deeper than the XML limit
// (foundation/xml/markup_depth.h), is refused with a ManifestError naming it;
// XML that is not well-formed (an end tag that does not match its element
// included) with one naming the line where it fails.
// Pure functions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "foundation/string/bstring.h"
#include "molvo/character.h"

namespace molvo {

class ManifestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LocaleStrings {
  BString locale;
  std::vector<std::pair<BString, BString>> strings;
};

struct CharacterEntry {
  std::int32_t id = 0;
  BString name;
  BString type;
  std::vector<ComponentSpec> content;
  std::string script;
};

struct MovieContent {
  BString libraryName;  // empty: the movie names it
  Color background{0, 0, 0, 255};
  std::vector<LocaleStrings> locales;
  std::vector<CharacterEntry> characters;
  std::vector<ComponentSpec> root;
  std::vector<std::string> scripts;  // the chunks of the movie's own <script> elements, in file order
};

// Reads a movie file's bytes (a matching trailer is ignored); `folder`
// anchors relative image paths. Throws ManifestError.
MovieContent ParseManifest(std::vector<std::uint8_t> bytes, const std::filesystem::path& folder);

}  // namespace molvo
