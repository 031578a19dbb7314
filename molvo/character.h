// Characters: the named templates of a movie library, and the component
// content a clip character stands for.
//
// A character has an id and a name unique in its library and a list of type
// hashes (HashName of each type name it is, its own and its bases'), which
// `TypeOf` tests. A `ComponentClipCharacter` carries the content that a
// component shows when the character is set as its clip: child components
// and an optional Lua chunk run when the component loads. Characters are
// counted (holders such as character references keep them alive after their
// library has gone; they then have no library). Built at load, read-only
// afterwards; UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/script/intrusive.h"
#include "foundation/string/bstring.h"
#include "molvo/font.h"
#include "molvo_base/types.h"

namespace molvo {

class Library;

// The template of one component of a clip character or of a movie's tree.
struct ComponentSpec {
  enum class Kind { Group, Component, List, Text };

  Kind kind = Kind::Component;
  BString name;
  std::int32_t x = 0, y = 0, width = 0, height = 0;  // engine pixels, relative to the parent
  Color color{0, 0, 0, 0};                           // transparent: nothing drawn
  BString image;                                     // a texture file, drawn over the colour
  std::int32_t opacity = 100 * kFixedOne;            // 16.16 percent
  bool visible = true;
  BString text;                                   // Text: its text
  FontDescription font;                           // Text: its font
  TextAlignment alignment = TextAlignment::Left;  // Text: where the line sits in the box
  Color textColor{255, 255, 255, 255};            // Text: the colour of its glyphs
  std::int32_t itemHeight = 40;                   // List: height of one entry
  BString clip;                                   // the name of a character of the same library shown as content
  std::vector<ComponentSpec> children;
};

class BaseCharacter : public IntrusiveCounted {
 public:
  BaseCharacter(std::int32_t id, BString name, std::vector<std::int32_t> typeHashes)
      : id_(id), name_(std::move(name)), typeHashes_(std::move(typeHashes)) {}

  static std::int32_t GetType() { return HashName(u"BaseCharacter"); }

  std::int32_t GetId() const { return id_; }
  const BString& GetName() const { return name_; }
  bool TypeOf(std::int32_t typeHash) const {
    for (std::int32_t type : typeHashes_) {
      if (type == typeHash) return true;
    }
    return false;
  }

  // The library that holds the character; null once it has gone.
  Library* GetLibrary() const { return library_; }
  void SetLibrary(Library* library) { library_ = library; }

 private:
  std::int32_t id_;
  BString name_;
  std::vector<std::int32_t> typeHashes_;
  Library* library_ = nullptr;
};

class ComponentClipCharacter : public BaseCharacter {
 public:
  ComponentClipCharacter(std::int32_t id, BString name, std::vector<ComponentSpec> content, std::string script)
      : BaseCharacter(id, std::move(name), {BaseCharacter::GetType(), GetType()}),
        content_(std::move(content)),
        script_(std::move(script)) {}

  static std::int32_t GetType() { return HashName(u"ComponentClipCharacter"); }

  const std::vector<ComponentSpec>& GetContent() const { return content_; }
  // The Lua chunk (UTF-8) run when a component showing this character loads; may be empty.
  const std::string& GetScript() const { return script_; }

 private:
  std::vector<ComponentSpec> content_;
  std::string script_;
};

}  // namespace molvo
