/*
 * Takes one dialog from Show to its exit request. Show checks whether the dialog may appear,
 * prepares input and soft keys, attaches the component and waits for its first update before
 * firing OnShow. Exits, asked for or forced by a failed check, go through RequestExit, which
 * passes control to the manager.
 */
#include "app/dialogs/dialog_request.h"

#include "app/application_services/application_services.h"
#include "app/dialogs/dialog_manager.h"
#include "app/dialogs/location_walk.h"
#include "platform/clock/clock.h"

namespace Lumvik {

namespace {
const char16_t kDialogReference[] = u"dialogItem";
}

DialogRequest::DialogRequest(DialogManager& manager, Dialog& dialog, molvo::Group& dock, const calvane::URL& location,
                             DialogRequest* previous)
    : m_Manager(manager), m_Location(location), m_Previous(previous), m_Dock(dock), m_Dialog(dialog) {}

calvane::SwigScriptObject DialogRequest::GetScriptObject() {
  return calvane::ScriptWatched(calvane::ScriptType<DialogRequest>::record, this, GetLifeToken());
}

void DialogRequest::Show() {
  const LogPtr& log = m_Manager.GetLog();
  if (!m_Manager.GetDialogsEnabled()) {
    RequestExit(DialogExitType_Cancel);
    LogLine(log, 0, u"Got a request to show a dialog while dialogs are disabled");
    return;
  }
  if (m_Component || m_Exited) {
    LogLine(log, 2, u"Ignored showing a dialog that is shown or has exited: ", m_Location.ToString());
    return;
  }
  ComponentReference* reference = m_Dialog.FindComponentReference(kDialogReference);
  if (!reference) {
    LogLine(log, 3, u"Dialog has no dialogItem component: ", m_Location.ToString());
    RequestExit(DialogExitType_Cancel);
    return;
  }
  LogLine(log, 0, u"[Lumvik][Navigation][", sysclock::GetTickCount(), u"] Showing dialog: ", m_Location.ToString());
  IApplicationServices& services = RequireApplicationServices();
  // Input stays off while the dialog comes in; the manager's DialogInComplete turns it on again.
  services.AllowInputProcessing(false);
  services.SaveSoftkeyState();
  m_SavedSoftkeys = true;
  // Parameters already in the location win: x=1 merged with x=2 and y=3 gives x=1 and y=3.
  AddMissingParameters(m_Location, reference->GetMolvoPath());
  molvo::Component& component = m_Component.Attach(*reference, m_Dock, *this);
  // Waits on the new component itself, so OnShow does not fire if that is destroyed before it
  // updates.
  RunAtNextUpdate(&component, *this, [this] { OnFirstUpdate(); });
}

void DialogRequest::OnFirstUpdate() {
  LogLine(m_Manager.GetLog(), 0, u"[Lumvik][Navigation][", sysclock::GetTickCount(), u"] Finished showing dialog: ",
          m_Location.ToString());
  OnShow.Invoke(this);
}

void DialogRequest::Exit(std::int32_t exitType) { RequestExit(exitType); }

void DialogRequest::RequestExit(std::int32_t exitType) {
  if (m_Exited) return;
  // Set before the event fires, so a handler that calls Exit again returns above and the first
  // exit type stays.
  m_Exited = true;
  m_Result.ExitType = exitType;
  m_ExitRequested.Invoke(this);
}

}  // namespace Lumvik
