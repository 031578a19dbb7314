/*
 * Keeps the tree of a movie's visual objects and builds it from manifest entries. The tree itself
 * is plain pointers both ways; ownership is kept apart, in owned_ for adopted children and in
 * content_ for what a clip brought. CreateAsset makes an object, sets its properties, then its
 * image, clip and children. Setting a clip builds its content and marks a load as pending; Load
 * later runs the clip's script and raises OnLoad. Redraw requests go to the movie found by walking
 * up the parents, so an object outside a movie asks for nothing.
 */
#include "molvo/asset.h"

#include <algorithm>

#include "foundation/binding/binding.h"
#include "molvo/library.h"
#include "molvo/list.h"
#include "molvo/movie.h"
#include "molvo/script_face.h"
#include "molvo/script_files.h"
#include "molvo_base/debug.h"
#include "platform/text/utf.h"
#include "platform/windows/window.h"

namespace molvo {

// --- Asset ---

Asset::Asset(BString name) : name_(std::move(name)), life_(std::make_shared<Asset*>(this)) {
  // A handler waiting for the next update needs a frame to come.
  OnUpdate.SetCountCallback(calvane::delegate<void(unsigned)>(
      new calvane::detail::MemberDelegate<void(unsigned), Asset, void (Asset::*)(unsigned)>(
          this, &Asset::UpdateHandlerConnected)));
}

void Asset::UpdateHandlerConnected(unsigned) { InvalidateMovieWindow(); }

// The life token is nulled first, so whoever holds it sees the asset as gone before the tree is
// taken apart. Children that are not owned here live on without a parent.
Asset::~Asset() {
  *life_ = nullptr;
  if (parent_) parent_->RemoveChildEntry(this);
  for (Asset* child : children_) child->parent_ = nullptr;
  children_.clear();
  owned_.clear();  // their parent is already cleared
}

void Asset::RemoveChildEntry(Asset* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  child->parent_ = nullptr;
}

bool Asset::AttachChild(Asset* child, bool append) {
  if (!child || child == this) return false;
  // An ancestor is refused as a child, since the loop would keep GetMovie and FindFirstByName from
  // ending. With A above B, B.AttachChild(A) returns false.
  for (Asset* above = parent_; above; above = above->parent_) {
    if (above == child) return false;
  }
  // Must come before begin() or end() is taken: the child may already be in this same list, and
  // the erase would invalidate the iterator. With children a, b, c, appending a gives b, c, a.
  if (child->parent_) child->parent_->RemoveChildEntry(child);
  children_.insert(append ? children_.end() : children_.begin(), child);
  child->parent_ = this;
  InvalidateMovieWindow();
  return true;
}

// Detaching does not hand over ownership: an adopted child stays in owned_ and is still deleted
// with this asset.
bool Asset::DetachChild(Asset* child) {
  if (!child || child->parent_ != this) return false;
  RemoveChildEntry(child);
  InvalidateMovieWindow();
  return true;
}

void Asset::InvalidateMovieWindow() const {
  // A changed tree must be drawn again: the window asks for painting, which
  // the shell answers with a render request.
  if (Movie* movie = GetMovie(); movie && movie->GetWindow()) win::InvalidateRect(movie->GetWindow(), nullptr, false);
}

void Asset::RequestRender() const {
  if (Movie* movie = GetMovie()) movie->RequestRender();
}

// The child belongs to this asset until the asset dies, even if it is attached elsewhere in
// between; its destructor then takes it out of the parent it has at that time.
Asset* Asset::AdoptChild(std::unique_ptr<Asset> child) {
  Asset* raw = child.get();
  AttachChild(raw, true);
  owned_.push_back(std::move(child));
  return raw;
}

// Depth first, this asset before its children: a match below the first child wins over the second
// child itself.
Asset* Asset::FindFirstByName(std::u16string_view name) {
  if (name_.view() == name) return this;
  for (Asset* child : children_) {
    if (Asset* found = child->FindFirstByName(name)) return found;
  }
  return nullptr;
}

// The nearest context_ wins, beginning with the asset's own.
Movie* Asset::GetMovie() const {
  for (const Asset* asset = this; asset; asset = asset->parent_) {
    if (asset->context_) return asset->context_;
  }
  return nullptr;
}

calvane::SwigScriptObject Asset::ScriptFace(EngineClass engineClass) {
  return calvane::ScriptWatched(EngineType(engineClass), this, life_);
}

calvane::SwigScriptObject Asset::GetScriptObject() { return ScriptFace(EngineClass::Asset); }

void Asset::CreateScriptObject(lua_State* L) { swigrt::PushPresented(L, this); }

calvane::SwigScriptObject Group::GetScriptObject() { return ScriptFace(EngineClass::Group); }

// --- Component ---

Component::~Component() {
  // Each child takes itself out of children_ as it dies. That list is in the Asset base, which is
  // still whole here, and content_ is not changed by it, so the loop stays valid.
  for (Asset* child : content_) delete child;
}

void Component::SetTexture(SPTextureResource texture, RectF uv) {
  texture_ = std::move(texture);
  uv_ = uv;
  RequestRender();
}

bool Component::SetImage(const BString& path) {
  SPTextureResource texture = ResourceCache::Instance().GetTexture(path);
  // A failed load keeps the texture shown so far.
  if (!texture) return false;
  SetTexture(std::move(texture));
  return true;
}

// A character of the wrong type is refused before anything changes. Null removes the clip and its
// content, leaves no load pending and returns true.
bool Component::SetComponentClipCharacter(BaseCharacter* character) {
  if (character && !character->TypeOf(ComponentClipCharacter::GetType())) return false;
  for (Asset* old : content_) delete old;  // leaves this component's children
  content_.clear();
  clip_ = Ref<BaseCharacter>(character);
  loadPending_ = character != nullptr;
  if (!character) return true;
  auto* clip = static_cast<ComponentClipCharacter*>(character);
  for (const ComponentSpec& spec : clip->GetContent()) {
    std::unique_ptr<Asset> child = CreateAsset(spec, clip->GetLibrary());
    Asset* raw = child.release();
    AttachChild(raw, true);
    // AttachChild takes no ownership, so content_ does. Keeping these children out of owned_ lets
    // a change of clip delete just what the former clip brought.
    content_.push_back(raw);
  }
  return true;
}

bool Component::SetComponentClipCharacter(const BString& libraryName, const BString& characterName) {
  Movie* movie = GetMovie();
  Library* library = movie ? movie->GetLibraryManager()->GetLibrary(libraryName, false) : nullptr;
  Ref<BaseCharacter> character = library ? library->GetCharacter(characterName) : Ref<BaseCharacter>();
  // An unknown name returns false and keeps the present clip; passing the null on would clear it.
  return character && SetComponentClipCharacter(character.get());
}

lua_State* Component::GetLuaState() const {
  // The movie that the clip's library belongs to comes before the movie this component sits in,
  // which is asked when the first gives no Lua state.
  if (clip_ && clip_->GetLibrary() && clip_->GetLibrary()->GetMovie()) {
    if (lua_State* L = clip_->GetLibrary()->GetMovie()->GetLuaState()) return L;
  }
  Movie* movie = GetMovie();
  return movie ? movie->GetLuaState() : nullptr;
}

void Component::Load() {
  if (!loadPending_) return;
  // Cleared before the script runs, so a Load called from the chunk returns at once unless the
  // chunk has set another clip.
  loadPending_ = false;
  auto* clip = static_cast<ComponentClipCharacter*>(clip_.get());
  lua_State* L = GetLuaState();
  if (clip && L && !clip->GetScript().empty()) {
    const Library* library = clip->GetLibrary();
    // Lua shows a chunk name that starts with "=" without that sign, so a clip Menu with no
    // library appears in messages as Menu.
    const std::string name =
        library ? ChunkName(library->GetLocation()) : "=" + text::Utf16ToUtf8(clip->GetName().view());
    // A script that does not compile is reported, and OnLoad is still raised below.
    if (luaL_loadbuffer(L, clip->GetScript().data(), clip->GetScript().size(), name.c_str()) != 0) {
      LuaError(L);
    } else {
      // A copy of its own, because the chunk may delete this component and its life_ member; after
      // that no member may be touched.
      const std::shared_ptr<Asset*> life = GetLifeToken();
      CreateScriptObject(L);
      CallScript(L, 1, 0);
      if (!*life) return;  // the chunk destroyed its component
    }
  }
  OnLoad.Invoke(this);
}

calvane::SwigScriptObject Component::GetScriptObject() { return ScriptFace(EngineClass::Component); }

// --- text ---

std::int32_t GetTextWidth(const BString& text, std::int32_t fontHeight) {
  // Sets just the height, so the width can differ from GetStringWidth, which measures with the
  // object's own font.
  FontDescription font;
  font.height = fontHeight;
  return MeasureText(text.view(), font);
}

std::int32_t GLESText::GetStringWidth(const BString& text) const { return MeasureText(text.view(), font_); }

const SPTextureResource& GLESText::GetTextTexture() const {
  return texture_.Get(text_, TextLayout{font_, alignment_, textColor_, GetWidth(), GetHeight()});
}

calvane::SwigScriptObject GLESText::GetScriptObject() { return ScriptFace(EngineClass::Text); }

calvane::SwigScriptObject ComponentListItem::GetScriptObject() { return ScriptFace(EngineClass::ListItem); }

// --- building from a manifest entry ---

std::unique_ptr<Asset> CreateAsset(const ComponentSpec& spec, Library* library) {
  std::unique_ptr<Component> component;
  switch (spec.kind) {
    case ComponentSpec::Kind::Group: {
      auto group = std::make_unique<Group>(spec.name);
      for (const ComponentSpec& child : spec.children) group->AdoptChild(CreateAsset(child, library));
      // A group leaves here with its name and children; the position, size, colour, image and clip
      // of its entry are not applied.
      return group;
    }
    case ComponentSpec::Kind::Component: component = std::make_unique<Component>(spec.name); break;
    case ComponentSpec::Kind::Text: {
      auto text = std::make_unique<GLESText>(spec.name);
      text->SetText(spec.text);
      text->SetFont(spec.font);
      text->SetAlignment(spec.alignment);
      text->SetTextColor(spec.textColor);
      component = std::move(text);
      break;
    }
    case ComponentSpec::Kind::List: {
      auto list = std::make_unique<List>(spec.name);
      list->SetItemHeight(spec.itemHeight);
      component = std::move(list);
      break;
    }
  }
  component->SetPosition(spec.x, spec.y);
  component->SetSize(spec.width, spec.height);
  component->SetColor(spec.color);
  component->SetOpacity(spec.opacity);
  component->SetVisible(spec.visible);
  // A missing image is traced and the component is still built, so one bad entry does not cost the
  // rest of the tree. The same holds for a missing clip.
  if (spec.image.length() > 0 && !component->SetImage(spec.image)) {
    Debug::Trace("Component " + text::Utf16ToUtf8(spec.name.view()) + " could not load its image " +
                 text::Utf16ToUtf8(spec.image.view()));
  }
  if (spec.clip.length() > 0 && library) {
    Ref<BaseCharacter> character = library->GetCharacter(spec.clip);
    if (!character || !component->SetComponentClipCharacter(character.get())) {
      Debug::Trace("Component " + text::Utf16ToUtf8(spec.name.view()) + " has no clip character " +
                   text::Utf16ToUtf8(spec.clip.view()));
    }
  }
  // Added after the clip's content, so these children follow it in children_, and a later change
  // of clip leaves them in place.
  for (const ComponentSpec& child : spec.children) component->AdoptChild(CreateAsset(child, library));
  return component;
}

}  // namespace molvo
