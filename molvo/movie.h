// A movie: one loaded manifest with its library, locale strings, asset tree
// and Lua state; the unit the shell loads, feeds with input and renders.
//
// Load reads the manifest (manifest.h), builds the library and the asset
// tree, creates one Lua state (CreateLuaState), fires OnLuaStateCreated with
// it, opens the engine's script face and runs the movie's scripts in order.
// The state reports script errors through the engine's trace
// (ReportScriptError, script_files.h), and every call into it is bounded in
// time (platform/lua/state.h).
// Input and updates go to script globals (SCRIPTING.md): OnKeyEvent,
// OnMouseEvent and OnSwipeComplete decide whether input is consumed; OnUpdate
// whether the movie still animates. Every update is one step: nothing
// depends on time, so tests drive it frame by frame.
// A change to something the movie draws (its assets' look, text, images and
// lists) asks the movie's window for a frame (RequestRender): one ordinary
// render request (render_request.h) stands for every change until the loop
// takes it or a frame is drawn; changes made while a frame is being made are
// in that frame and ask for nothing.
//
// Counted (IntrusiveCounted): the shell derives its movie object from this
// class. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/script/event.h"
#include "foundation/script/intrusive.h"
#include "foundation/string/bstring.h"
#include "molvo/asset.h"
#include "molvo/library.h"
#include "molvo/locale.h"
#include "platform/lua/lua.h"
#include "platform/windows/types.h"

namespace molvo {

class GLESStage;
struct RenderContext;

class Movie : public IntrusiveCounted {
 public:
  Movie();
  ~Movie() override;

  void Initialize(win::HWND window) { window_ = window; }
  win::HWND GetWindow() const { return window_; }

  // Loads the movie file at `path` (".kv" or ".molvo"; a device path, a
  // "file://" location or a Linux path) with the strings of `localeName`
  // (else "en-us", else the first locale of the file). A movie loaded before
  // is replaced. False, with a trace line, when the file cannot be read or
  // parsed. Script errors are traced and do not fail the load.
  bool Load(const BString& path, const BString& localeName, bool libraryFlag);
  bool IsLoaded() const { return loaded_; }
  const BString& GetPath() const { return path_; }

  // Starts a new burst of updates: the next update tells the scripts so.
  void UpdateReset() { resetPending_ = true; }
  // One update, then the frame drawn on the stage; true while still animating.
  bool UpdateAndRender(GLESStage& stage, RenderContext& context);
  // One update without drawing; true while still animating: the script's
  // OnUpdate said so, a component waits to load, or an asset has update handlers.
  bool Update();
  std::uint32_t GetFrameCount() const { return frame_; }

  // Posts a render request to the window, unless one is waiting, a frame is
  // being made or the movie has no window.
  void RequestRender();
  // The window's loop took a render request from its queue: the next change asks again.
  void RenderRequestTaken() { renderRequested_ = false; }

  // kind 1 down, 2 up; true when consumed.
  bool ProcessKeyEvent(std::int32_t kind, std::int32_t keyCode, std::int32_t flag);
  // message 0x200 to 0x203, engine-window coordinates; true when consumed.
  // The touch goes to the components under the point (hit_test.h), each in
  // its own movie's state, then to this movie (SCRIPTING.md, "Touches").
  bool ProcessMouseEvent(std::uint32_t message, std::int32_t x, std::int32_t y);
  void ProcessSwipeCompleteEvent(std::int32_t keyCode, std::int32_t x, std::int32_t y);

  // Fired with each new Lua state of the movie, before its scripts run.
  calvane::event<void(lua_State*)> OnLuaStateCreated;

  Group* GetRoot() const { return root_.get(); }
  Asset* FindAsset(std::u16string_view name) const { return root_ ? root_->FindFirstByName(name) : nullptr; }
  LibraryManager* GetLibraryManager() { return &libraries_; }
  Library* GetLibrary() const { return library_.get(); }
  const Locale& GetLocale() const { return locale_; }
  lua_State* GetLuaState() const { return state_; }
  Color GetBackground() const { return background_; }

  // What scripts receive for the movie: watched through its life token (a
  // script may keep a movie that has since gone; it then reads as gone).
  virtual calvane::SwigScriptObject GetScriptObject();

 private:
  void Unload();
  void RunChunk(const std::string& chunk, const std::string& chunkName);

  win::HWND window_ = 0;
  BString path_;
  bool loaded_ = false;
  bool libraryFlag_ = false;
  bool resetPending_ = false;
  bool renderRequested_ = false;  // a request waits in the window's queue, or a frame is being made
  std::uint32_t frame_ = 0;
  Color background_{0, 0, 0, 255};
  std::unique_ptr<Library> library_;
  LibraryManager libraries_;
  Locale locale_;
  std::unique_ptr<Group> root_;
  lua_State* state_ = nullptr;
  std::vector<std::shared_ptr<Asset*>> walk_;  // reused by each update
  std::shared_ptr<Movie*> life_;               // cleared when the movie goes
};

}  // namespace molvo
