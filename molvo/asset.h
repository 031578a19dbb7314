// The asset tree of a movie: groups, components and list items.
//
// An `Asset` has a name, a parent and ordered children. Children put under
// an asset with `AttachChild` stay their owner's (the shell creates and
// destroys its page components); the content a component gets from its clip
// character is the component's own and goes with it. Destroying an asset
// takes it out of its parent and leaves attached children parentless.
//
// Each update of the movie fires `OnUpdate` of every asset in its tree
// (parents before children); a handler may disconnect itself, so it runs
// once. A component whose clip character was set loads at the next update
// in the tree: the character's Lua chunk runs with the component as its
// argument, then `OnLoad` fires.
//
// Components draw as quads: their image as a texture when they have one,
// else their colour (nothing when it is transparent), scaled by opacity
// (16.16 percent: 100 << 16 is opaque) and that of their parents. Positions
// are engine pixels relative to the parent; y grows downwards.
// A change to what an asset draws (a component's place, size, colour,
// opacity, visibility or image, a text's line or look, a list's entries)
// asks its movie for a frame (Movie::RequestRender); a change to the tree
// invalidates the movie's window instead, which draws a frame even while the
// shell is hidden.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/script/event.h"
#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"
#include "molvo/character.h"
#include "molvo/counted.h"
#include "molvo/font.h"
#include "molvo/text_texture.h"
#include "molvo/texture.h"
#include "molvo_base/types.h"

namespace molvo {
class Asset;
class IListItem;
}  // namespace molvo

// Assets cross into event handlers as engine objects (script_face.h).
template <>
struct calvane::ScriptType<molvo::Asset> {
  static swig_type_info* record;
};

// List items cross into the handlers of the generators' events as
// "molvo::IListItem" objects, watched through their life token (an entry
// kept after its generator destroyed it reads as gone); the bindings that
// name the type fill the record.
template <>
struct calvane::ScriptType<molvo::IListItem> : calvane::ScriptTypeSlot<molvo::IListItem> {};

namespace molvo {

class Movie;
class Library;
enum class EngineClass;  // script_face.h

class Asset {
 public:
  explicit Asset(BString name = BString());
  virtual ~Asset();
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  const BString& GetName() const { return name_; }
  void SetName(BString name) { name_ = std::move(name); }

  Asset* GetParent() const { return parent_; }
  const std::vector<Asset*>& GetChildren() const { return children_; }
  // Puts `child` under this asset, last with `append`, else first; a child
  // of another parent leaves that one first. False for null or a cycle.
  bool AttachChild(Asset* child, bool append);
  // False when `child` is not a child of this asset.
  bool DetachChild(Asset* child);
  // Takes ownership of `child` and appends it.
  Asset* AdoptChild(std::unique_ptr<Asset> child);

  // The first asset named `name`, depth-first from this one (included).
  Asset* FindFirstByName(std::u16string_view name);

  // The movie whose tree holds the asset, or whose context it was given.
  Movie* GetMovie() const;
  // Gives a detached asset (a list item) the movie context of `other`.
  void TakeContextOf(const Asset& other) { context_ = other.GetMovie(); }
  void SetContext(Movie* movie) { context_ = movie; }

  calvane::event<void(Asset*)> OnUpdate;
  calvane::event<void(Asset*)> OnLoad;

  // What scripts receive for this asset: watched through its life token, so
  // a script that keeps it after the asset is destroyed gets a clean error;
  // derived classes of the shell may present a script type of their own.
  virtual calvane::SwigScriptObject GetScriptObject();
  // Pushes GetScriptObject onto L.
  void CreateScriptObject(lua_State* L);

  // Runs before OnUpdate at each update of the movie.
  virtual void Update() {}
  // True while the asset waits for a load or for update handlers.
  virtual bool IsWaiting() const { return OnUpdate.EntryCount() > 0; }

  // A token that turns null when the asset is destroyed (for walks during
  // which handlers may destroy assets).
  const std::shared_ptr<Asset*>& GetLifeToken() const { return life_; }

 protected:
  // The watched script face of this asset as an `engineClass` object.
  calvane::SwigScriptObject ScriptFace(EngineClass engineClass);
  // Something this asset draws has changed: its movie is asked for a frame.
  void RequestRender() const;

 private:
  void RemoveChildEntry(Asset* child);
  void InvalidateMovieWindow() const;
  void UpdateHandlerConnected(unsigned handlerCount);

  BString name_;
  Asset* parent_ = nullptr;
  std::vector<Asset*> children_;
  std::vector<std::unique_ptr<Asset>> owned_;
  Movie* context_ = nullptr;
  std::shared_ptr<Asset*> life_;
};

class Group : public Asset {
 public:
  using Asset::Asset;
  calvane::SwigScriptObject GetScriptObject() override;
};

class Component : public Group {
 public:
  using Group::Group;
  ~Component() override;

  // --- placement and look ---
  // Each setter asks for a frame when the value changes.
  void SetPosition(std::int32_t x, std::int32_t y) { Change(x_, x), Change(y_, y); }
  std::int32_t GetX() const { return x_; }
  std::int32_t GetY() const { return y_; }
  void SetSize(std::int32_t width, std::int32_t height) { Change(width_, width), Change(height_, height); }
  std::int32_t GetWidth() const { return width_; }
  std::int32_t GetHeight() const { return height_; }
  void SetColor(Color color) { Change(color_, color); }
  Color GetColor() const { return color_; }
  void SetOpacity(std::int32_t opacity) { Change(opacity_, opacity); }
  std::int32_t GetOpacity() const { return opacity_; }
  void SetVisible(bool visible) { Change(visible_, visible); }
  bool IsVisible() const { return visible_; }
  // The image drawn over the colour; null clears it. `uv` is the part of
  // the texture shown (16.16, default the whole picture).
  void SetTexture(SPTextureResource texture, RectF uv = RectF{0, 0, kFixedOne, kFixedOne});
  const SPTextureResource& GetTexture() const { return texture_; }
  const RectF& GetTextureRect() const { return uv_; }
  // Loads the image file through the resource cache; false when it cannot.
  bool SetImage(const BString& path);

  // The two engine settings the shell sets on page components; the
  // stand-in keeps them for inspection only.
  void SetSmartComponent(bool smart) { smart_ = smart; }
  bool IsSmartComponent() const { return smart_; }
  void SetLayoutEnabled(bool enabled) { layout_ = enabled; }
  bool IsLayoutEnabled() const { return layout_; }

  // --- content ---
  // Shows `character` (a ComponentClipCharacter; null clears): the old
  // content goes, the new one is built, and the component loads at its next
  // update. False, and nothing changed, for a character of another type.
  bool SetComponentClipCharacter(BaseCharacter* character);
  // The character named `characterName` of the library `libraryName` of the
  // component's movie; false when either is missing or of another type.
  bool SetComponentClipCharacter(const BString& libraryName, const BString& characterName);
  BaseCharacter* GetComponentClip() const { return clip_.get(); }
  bool IsLoadPending() const { return loadPending_; }
  // Runs the pending load: the character's chunk, then OnLoad.
  void Load();
  // The Lua state of the component's content: that of the clip character's
  // movie, else that of the component's movie; null when there is none.
  lua_State* GetLuaState() const;

  calvane::SwigScriptObject GetScriptObject() override;
  bool IsWaiting() const override { return loadPending_ || Asset::IsWaiting(); }

 protected:
  // Sets `field` to `value`; a new value asks for a frame.
  template <class Value>
  void Change(Value& field, const Value& value) {
    if (field == value) return;
    field = value;
    RequestRender();
  }

 private:
  std::int32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  Color color_{0, 0, 0, 0};
  std::int32_t opacity_ = 100 * kFixedOne;
  bool visible_ = true;
  SPTextureResource texture_;
  RectF uv_{0, 0, kFixedOne, kFixedOne};
  bool smart_ = false;
  bool layout_ = false;
  Ref<BaseCharacter> clip_;
  std::vector<Asset*> content_;  // owned children made from the clip
  bool loadPending_ = false;
};

// A line of text drawn with a real font (font.h) over the component's
// colour: its font description, alignment and text colour say how, and the
// line is clipped to the component's box. The line's picture is made again
// only when the text, the font, the box, the alignment or the colour has
// changed since the last frame (GetTextTexture).
class GLESText : public Component {
 public:
  using Component::Component;

  void SetText(const BString& text) { Change(text_, text); }
  const BString& GetText() const { return text_; }
  void SetFont(const FontDescription& font) { Change(font_, font); }
  const FontDescription& GetFont() const { return font_; }
  void SetFontHeight(std::int32_t height) { Change(font_.height, height); }
  std::int32_t GetFontHeight() const { return font_.height; }
  void SetAlignment(TextAlignment alignment) { Change(alignment_, alignment); }
  TextAlignment GetAlignment() const { return alignment_; }
  void SetTextColor(Color color) { Change(textColor_, color); }
  Color GetTextColor() const { return textColor_; }
  // The width of `text` in this component's font.
  std::int32_t GetStringWidth(const BString& text) const;

  // The picture of the line for drawing; null when nothing shows.
  const SPTextureResource& GetTextTexture() const;
  std::uint32_t GetTextRedrawCount() const { return texture_.GetRedrawCount(); }

  calvane::SwigScriptObject GetScriptObject() override;

 private:
  BString text_;
  FontDescription font_;
  TextAlignment alignment_ = TextAlignment::Left;
  Color textColor_{255, 255, 255, 255};
  mutable TextTexture texture_;  // a cache of what the fields above show
};

// The width in engine pixels of `text` in the default font `fontHeight` high.
std::int32_t GetTextWidth(const BString& text, std::int32_t fontHeight);

// An entry of an engine list, as the list's generator makes it.
class IListItem {
 public:
  virtual ~IListItem() = default;
  virtual void SetFocus(bool focused) = 0;
  // The part the list host attaches under its item container.
  virtual Component* GetComponent() = 0;
  // Turns null when the item is destroyed (scripts handed the item watch it).
  virtual const std::shared_ptr<Asset*>& GetLifeToken() const = 0;
};

class ComponentListItem : public Component, public IListItem {
 public:
  using Component::Component;

  void SetFocus(bool focused) override { focused_ = focused; }
  bool IsFocused() const { return focused_; }
  Component* GetComponent() override { return this; }
  const std::shared_ptr<Asset*>& GetLifeToken() const override { return Asset::GetLifeToken(); }
  calvane::SwigScriptObject GetScriptObject() override;

 private:
  bool focused_ = false;
};

// The assets a manifest entry describes, with its children; clip names are
// characters of `library` (may be null).
std::unique_ptr<Asset> CreateAsset(const ComponentSpec& spec, Library* library);

}  // namespace molvo
