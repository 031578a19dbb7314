// Lumvik::DialogRequest: one request for a dialog, from GetDialog until the
// dialog has gone out and been cleaned up; and Lumvik::DialogResult, what the
// dialog answers.
//
// The request lies on its dialog manager's stack (previous: the one below,
// next: the one above). Show puts the dialog's component under "ModalDock"
// and publishes the request to the dialog's scripts as "_dialog"; Exit (once)
// and the manager's cancellation fire the exit request, which the manager
// turns into the out steps and a deferred clean-up (dialog_manager.h).
//
// Owned by its dialog manager from GetDialog until its clean-up destroys it;
// scripts watch it (calvane::Watchable): a request kept after its clean-up
// reads as gone, and so does its result. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/dialog.h"
#include "app/dialogs/next_update.h"
#include "app/dialogs/published_component.h"
#include "app/pages/script_global.h"
#include "foundation/script/event.h"
#include "foundation/url/url.h"
#include "molvo/asset.h"

namespace Lumvik {

class DialogManager;
class DialogRequest;

struct DialogResult {
  BString UserValue;
  std::int32_t ExitType = DialogExitType_OK;
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::DialogRequest> : calvane::ScriptTypeSlot<Lumvik::DialogRequest> {};
template <>
struct calvane::ScriptType<Lumvik::DialogResult> : calvane::ScriptTypeSlot<Lumvik::DialogResult> {};

namespace Lumvik {

class DialogRequest final : public IScriptGlobal, public calvane::Watchable {
 public:
  DialogRequest(DialogManager& manager, Dialog& dialog, molvo::Group& dock, const calvane::URL& location,
                DialogRequest* previous);
  ~DialogRequest() override = default;
  DialogRequest(const DialogRequest&) = delete;
  DialogRequest& operator=(const DialogRequest&) = delete;

  calvane::SwigScriptObject GetScriptObject() override;
  BString GetGlobalName() override { return u"_dialog"; }

  // Shows the dialog, or ends the request as cancelled while dialogs are off.
  void Show();
  // Ends the request with `exitType`; later calls do nothing.
  void Exit(std::int32_t exitType);

  DialogType GetType() const { return m_Dialog.GetType(); }
  Dialog* GetDialog() const { return &m_Dialog; }
  calvane::URL GetURL() const { return m_Location; }
  DialogResult* GetResult() { return &m_Result; }
  bool HasExited() const { return m_Exited; }
  molvo::Component* GetComponent() const { return m_Component.get(); }
  DialogRequest* GetPreviousRequest() const { return m_Previous; }
  DialogRequest* GetNextRequest() const { return m_Next; }

  // Fired when the dialog's component has first updated.
  calvane::event<void(DialogRequest*)> OnShow;
  // Fired when the dialog has gone out; scripts read the result here.
  calvane::event<void(DialogRequest*)> OnExit;

 private:
  friend class DialogManager;

  // Marks the request exited with `exitType` and fires the exit request;
  // nothing when it has exited already.
  void RequestExit(std::int32_t exitType);
  void OnFirstUpdate();

  calvane::event<void(DialogRequest*)> m_ExitRequested;
  DialogManager& m_Manager;
  calvane::URL m_Location;
  PublishedComponent m_Component;
  DialogResult m_Result;
  DialogRequest* m_Previous;
  DialogRequest* m_Next = nullptr;
  bool m_Exited = false;
  bool m_SavedSoftkeys = false;  // Show saved the soft keys; going out restores them
  bool m_WentOut = false;        // DialogOutComplete ran; the clean-up is pending
  molvo::Group& m_Dock;
  Dialog& m_Dialog;
};

}  // namespace Lumvik
