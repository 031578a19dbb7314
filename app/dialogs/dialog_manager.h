// Lumvik::DialogManager: the dialogs of the page description and the stack
// of open dialog requests (`DialogManager` element).
//
// GetDialog finds a dialog by its location (segments name dialog groups, the
// last one the dialog; there is no default dialog) and pushes a new request
// on the stack, current at once. The manager shows each dialog's component
// under the engine group "ModalDock" (dialog_request.h), hands the in and out
// animations to scripts (OnDialogIn / OnDialogOut, or completes them at once
// without listeners), fires OnTopDialogIn / OnTopDialogOut when the stack
// stops / starts being empty, and cleans every request up at the next update
// of "ModalDock" after it has gone out. Navigation switches dialogs off while
// a page changes and cancels the open ones.
//
// Input processing, soft keys and compaction go through the registered
// application services. Logs go to the logger the application gives it.
// Owns its dialog tree and every request until that request's clean-up.
// Owned by the application, which may replace it; scripts watch it
// (calvane::Watchable). UI thread only.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "app/config/configured_object.h"
#include "app/dialogs/dialog_group.h"
#include "app/dialogs/dialog_request.h"
#include "app/dialogs/next_update.h"
#include "foundation/log/log_line.h"
#include "foundation/script/event.h"
#include "molvo/counted.h"
#include "molvo/movie.h"

namespace Lumvik {

class DialogManager;

// Thrown by GetDialogTree for a dialog that has no item tree.
class NotASimpleDialogError : public std::exception {
 public:
  const char* what() const noexcept override { return "Dialog passed is not a SimpleDialog."; }
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::DialogManager> : calvane::ScriptTypeSlot<Lumvik::DialogManager> {};

namespace Lumvik {

class DialogManager final : public IConfiguredObject, public calvane::Watchable {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::DialogManager;

  DialogManager() = default;
  ~DialogManager() override;
  DialogManager(const DialogManager&) = delete;
  DialogManager& operator=(const DialogManager&) = delete;

  // A DialogGroup child becomes the root group (replacing an earlier one,
  // location empty); other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Loads children.
  void Deserialize(IDeserializer& reader) override;

  void SetMovie(molvo::Ref<molvo::Movie> movie) { m_Movie = std::move(movie); }
  void SetLog(LogPtr log) { m_Log = std::move(log); }
  const LogPtr& GetLog() const { return m_Log; }
  DialogGroup* GetRootGroup() const { return m_Root.get(); }

  // A new request for the dialog at `location`, on top of the stack. Throws
  // std::runtime_error when no dialog or no "ModalDock" is found (nothing pushed).
  DialogRequest* GetDialog(const calvane::URL& location);
  // The engine group "ModalDock" of the movie; throws std::runtime_error when absent.
  molvo::Group& GetDialogDock() const;
  // The root item of a simple dialog; throws NotASimpleDialogError otherwise.
  static std::shared_ptr<DialogItem> GetDialogTree(Dialog* dialog);

  // Ends every open request, top down, with exit type Cancel.
  void CancelCurrentRequests();
  bool CurrentlyShowingDialog() const { return m_Current != nullptr; }
  DialogRequest* GetCurrentRequest() const { return m_Current; }

  // Scripts call these when their in / out animation has finished.
  void DialogInComplete(DialogRequest* request);
  void DialogOutComplete(DialogRequest* request);

  void SetDialogsEnabled(bool enabled) { m_Enabled = enabled; }
  bool GetDialogsEnabled() const { return m_Enabled; }

  calvane::event<void()> OnTopDialogIn;
  calvane::event<void()> OnTopDialogOut;
  calvane::event<void(DialogRequest*)> OnDialogIn;
  calvane::event<void(DialogRequest*)> OnDialogOut;

 private:
  // Fires `animation` for scripts that animate, else completes at once.
  void HandOver(calvane::event<void(DialogRequest*)>& animation, DialogRequest* request,
                void (DialogManager::*complete)(DialogRequest*));
  void OnRequestShown(DialogRequest* request);
  void OnExitRequested(DialogRequest* request);
  void Unlink(DialogRequest& request);
  void CleanUp(DialogRequest* request);

  std::unique_ptr<DialogGroup> m_Root;
  molvo::Ref<molvo::Movie> m_Movie;
  DialogRequest* m_Current = nullptr;  // the top of the stack
  bool m_Enabled = true;
  LogPtr m_Log;
  // Every request until its clean-up: those on the stack and those going.
  std::vector<std::unique_ptr<DialogRequest>> m_Requests;
};

}  // namespace Lumvik
