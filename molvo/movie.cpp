/*
 * Loads a movie from its file, steps it frame by frame and offers input to its Lua handlers. Load
 * parses into a local MovieContent and only then drops the former movie and builds library,
 * strings, asset tree and Lua state, in that order, because the tree is made from the library and
 * scripts may use all of them. Update and mouse input hold assets through life tokens, since a
 * handler may destroy assets midway. Handlers are globals looked up at each call, so scripts may
 * replace them at run time, and a missing one counts as not consumed or not animating.
 */
#include "molvo/movie.h"

#include <algorithm>

#include "molvo/file_path.h"
#include "molvo/hit_test.h"
#include "molvo/manifest.h"
#include "molvo/render_request.h"
#include "molvo/script_face.h"
#include "molvo/script_files.h"
#include "molvo/stage.h"
#include "molvo/test_control.h"
#include "molvo_base/debug.h"
#include "platform/lua/state.h"
#include "platform/text/utf.h"
#include "platform/windows/queue.h"

namespace molvo {

namespace {

std::string Utf8(const BString& text) { return text::Utf16ToUtf8(text.view()); }

// Appends a token for `asset` and its subtree, parents first.
void CollectTree(Asset* asset, std::vector<std::shared_ptr<Asset*>>& walk) {
  // The token stays readable after its asset has gone, where a plain pointer in the walk would
  // dangle.
  walk.push_back(asset->GetLifeToken());
  for (Asset* child : asset->GetChildren()) CollectTree(child, walk);
}

// An asset that a handler detached during the walk still has a live token; climbing to its topmost
// parent tells it from one still in the tree.
bool InTree(const Asset* asset, const Asset* root) {
  while (asset->GetParent()) asset = asset->GetParent();
  return asset == root;
}

bool AnyWaiting(const Asset* asset) {
  if (asset->IsWaiting()) return true;
  for (const Asset* child : asset->GetChildren()) {
    if (AnyWaiting(child)) return true;
  }
  return false;
}

// Tries the wanted locale, then en-us, then the file's first; null only when there are none. With
// de-de and en-us in the file, fr-fr gives en-us; with de-de alone it gives de-de.
const LocaleStrings* ChooseLocale(const std::vector<LocaleStrings>& locales, const BString& wanted) {
  for (const BString& name : {wanted, BString(u"en-us")}) {
    for (const LocaleStrings& locale : locales) {
      if (locale.locale.caselessEqual(name)) return &locale;
    }
  }
  return locales.empty() ? nullptr : &locales.front();
}

// Pushes the global function `name` of L; false (nothing pushed) when there is none.
bool PrepareGlobal(lua_State* L, const char* name) {
  // A movie that is not loaded has a null state, so its input ends here as not consumed.
  if (!L) return false;
  lua_getglobal(L, name);
  if (lua_isfunction(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// Calls it with the `arguments` pushed after it; true when it ran and
// answered a true value.
bool CallGlobal(lua_State* L, int arguments) {
  // CallScript has already popped the error value when it fails, so the stack is balanced on both
  // paths.
  if (!CallScript(L, arguments, 1)) return false;
  const bool answer = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return answer;
}

// OnMouseEvent(message, x, y, target) of L; `target` may be null (nil).
bool CallMouseHandler(lua_State* L, std::uint32_t message, std::int32_t x, std::int32_t y, Component* target) {
  if (!PrepareGlobal(L, "OnMouseEvent")) return false;
  lua_pushnumber(L, message);
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  if (target) {
    target->CreateScriptObject(L);
  } else {
    lua_pushnil(L);
  }
  return CallGlobal(L, 4);
}

}  // namespace

Movie::Movie() : libraries_(this), life_(std::make_shared<Movie*>(this)) {}

// The token is cleared before Unload, so whatever looks at the movie through it while the state
// closes finds it gone.
Movie::~Movie() {
  *life_ = nullptr;
  Unload();
}

// Leaves walk_ alone, because Update may be iterating it when a handler causes the unload.
void Movie::Unload() {
  root_.reset();  // first: their handlers may hold values of the state
  library_.reset();
  locale_ = Locale();
  if (state_) {
    CloseLuaState(state_);
    state_ = nullptr;
  }
  loaded_ = false;
  frame_ = 0;
}

// Everything that can return false comes before Unload, so a failed load leaves the former movie
// as it was.
bool Movie::Load(const BString& path, const BString& localeName, bool libraryFlag) {
  const std::string shownPath = Utf8(path);
  if (testing::TakeLoadFailure()) {
    Debug::Trace("Movie::Load failed on demand: " + shownPath);
    return false;
  }
  const auto file = ResolveFilePath(path.view());
  const auto bytes = file ? ReadWholeFile(*file) : std::nullopt;
  if (!bytes) {
    Debug::Trace("Movie::Load could not read " + shownPath);
    return false;
  }
  MovieContent content;
  try {
    content = ParseManifest(*bytes, file->parent_path());
  } catch (const ManifestError& error) {
    Debug::Trace("Movie::Load could not read the manifest of " + shownPath + ": " + error.what());
    return false;
  }

  Unload();
  path_ = path;
  libraryFlag_ = libraryFlag;
  background_ = content.background;
  // Without a library name in the manifest the file's stem serves: Home.kv gives "Home".
  const BString libraryName =
      content.libraryName.length() > 0 ? content.libraryName : __UTF8ToBString(file->stem().string().c_str());
  library_ = std::make_unique<Library>(this, libraryName, path);
  for (CharacterEntry& entry : content.characters) {
    Ref<BaseCharacter> character;
    if (entry.type == u"ComponentClipCharacter") {
      // The name is copied, not moved, because the trace line below still reads it.
      character = new ComponentClipCharacter(entry.id, entry.name, std::move(entry.content), std::move(entry.script));
    } else {
      character = new BaseCharacter(entry.id, entry.name, {BaseCharacter::GetType(), HashName(entry.type.view())});
    }
    // The first character with an id or name wins; a later duplicate is traced and skipped without
    // failing the load.
    if (!library_->AddCharacter(character)) {
      Debug::Trace("Movie::Load skipped a second character with id or name " + Utf8(entry.name));
    }
  }
  if (const LocaleStrings* strings = ChooseLocale(content.locales, localeName)) {
    locale_ = Locale(strings->locale);
    for (const auto& [key, text] : strings->strings) locale_.SetString(key, text);
  }
  root_ = std::make_unique<Group>(u"root");
  root_->SetContext(this);
  for (const ComponentSpec& spec : content.root) root_->AdoptChild(CreateAsset(spec, library_.get()));

  state_ = CreateLuaState(testing::CurrentLuaStateOptions());
  // Set before any script runs: CallScript takes a present handler to mean the error is already
  // reported and just pops it.
  lua_getawesomedata(state_)->errorHandler = ReportScriptError;
  loaded_ = true;
  // The molvo table exists before OnLuaStateCreated fires, and both precede the movie's own
  // scripts.
  OpenEngineFace(state_, this);
  OnLuaStateCreated.Invoke(state_);
  const std::string chunkName = ChunkName(path);
  for (const std::string& chunk : content.scripts) RunChunk(chunk, chunkName);
  return true;
}

void Movie::RunChunk(const std::string& chunk, const std::string& chunkName) {
  if (!state_) return;
  // A chunk that does not compile never reaches the state's error handler, so LuaError reports it
  // and pops the message.
  if (luaL_loadbuffer(state_, chunk.data(), chunk.size(), chunkName.c_str()) != 0) {
    LuaError(state_);
    return;
  }
  CallScript(state_, 0, 0);
}

bool Movie::Update() {
  if (!root_) return false;
  ++frame_;
  walk_.clear();
  // The walk is a snapshot: assets added by handlers during this pass get their first update in
  // the next one.
  CollectTree(root_.get(), walk_);
  for (const std::shared_ptr<Asset*>& token : walk_) {
    if (!*token || !InTree(*token, root_.get())) continue;
    if (auto* component = dynamic_cast<Component*>(*token); component && component->IsLoadPending()) {
      component->Load();
    }
    // The token is tested again before each step, as the step before may have destroyed the asset.
    if (*token) (*token)->Update();
    if (*token) (*token)->OnUpdate.Invoke(*token);
    if (!root_) return false;  // a handler unloaded the movie
  }
  walk_.clear();
  bool animating = false;
  if (PrepareGlobal(state_, "OnUpdate")) {
    lua_pushnumber(state_, frame_);
    lua_pushboolean(state_, resetPending_);
    animating = CallGlobal(state_, 2);
  }
  resetPending_ = false;
  // OnUpdate may have unloaded the movie, hence the second test of root_.
  return animating || (root_ && AnyWaiting(root_.get()));
}

bool Movie::UpdateAndRender(GLESStage& stage, RenderContext& context) {
  renderRequested_ = true;  // what the update changes is drawn now
  const bool animating = Update();
  stage.Render(*this, context);
  // Also forgets a request posted before this frame, so the next change posts anew.
  renderRequested_ = false;
  return animating;
}

void Movie::RequestRender() {
  if (renderRequested_ || !window_) return;
  // Keeps the result of the post: if it fails the flag stays false and the next change tries
  // again.
  renderRequested_ = win::PostMessage(window_, kRenderRequestMessage, kOrdinaryRenderRequest, 0);
}

bool Movie::ProcessKeyEvent(std::int32_t kind, std::int32_t keyCode, std::int32_t flag) {
  if (!PrepareGlobal(state_, "OnKeyEvent")) return false;
  lua_pushnumber(state_, kind);
  lua_pushnumber(state_, keyCode);
  lua_pushnumber(state_, flag);
  return CallGlobal(state_, 3);
}

bool Movie::ProcessMouseEvent(std::uint32_t message, std::int32_t x, std::int32_t y) {
  // Each movie's handler runs at most once per event, for the first of its
  // components under the point; the start movie's comes last when none of
  // its own was hit.
  std::vector<lua_State*> asked;
  if (root_) {
    for (const std::shared_ptr<Asset*>& token : ComponentsAt(*root_, x, y)) {
      if (!*token) continue;  // destroyed by a handler that ran before
      auto* target = static_cast<Component*>(*token);
      lua_State* L = OwnLuaState(*target);
      if (!L || std::find(asked.begin(), asked.end(), L) != asked.end()) continue;
      // Noted before the call, so a handler that declines is not asked again for a component
      // further down the list.
      asked.push_back(L);
      if (CallMouseHandler(L, message, x, y, target)) return true;
    }
  }
  if (std::find(asked.begin(), asked.end(), state_) != asked.end()) return false;
  return CallMouseHandler(state_, message, x, y, nullptr);
}

void Movie::ProcessSwipeCompleteEvent(std::int32_t keyCode, std::int32_t x, std::int32_t y) {
  if (!PrepareGlobal(state_, "OnSwipeComplete")) return;
  lua_pushnumber(state_, keyCode);
  lua_pushnumber(state_, x);
  lua_pushnumber(state_, y);
  CallGlobal(state_, 3);
}

calvane::SwigScriptObject Movie::GetScriptObject() {
  return calvane::ScriptWatched(EngineType(EngineClass::Movie), this, life_);
}

}  // namespace molvo
