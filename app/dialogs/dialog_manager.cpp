/*
 * Finds dialogs by location and runs the stack of requests for them. GetDialog pushes a request
 * and subscribes to its show and exit events; those lead to OnRequestShown and OnExitRequested,
 * which start the in and out steps. DialogOutComplete then takes the request off the stack, and
 * CleanUp destroys it at a later dock update.
 */
#include "app/dialogs/dialog_manager.h"

#include <algorithm>
#include <stdexcept>

#include "app/application_services/application_services.h"
#include "app/config/deserializer.h"
#include "app/dialogs/location_walk.h"

namespace Lumvik {

DialogManager::~DialogManager() {
  // Requests first: their components leave the dock of the movie held here.
  m_Requests.clear();
}

void DialogManager::AttachConfiguredObject(std::int32_t kind, const BString&,
                                           std::unique_ptr<IConfiguredObject> object) {
  if (std::unique_ptr<DialogGroup> group = KindCast<DialogGroup>(kind, std::move(object))) {
    m_Root = std::move(group);
    m_Root->SetLocation(calvane::URL());
  }
}

void DialogManager::Deserialize(IDeserializer& reader) { reader.LoadObjects(*this); }

DialogRequest* DialogManager::GetDialog(const calvane::URL& location) {
  calvane::URL rest(location);
  DialogGroup* group =
      WalkGroups(rest, m_Root.get(), [](DialogGroup& parent, const BString& name) { return parent.FindGroup(name); });
  // Nothing left means the location ended at a group, which is no dialog. For help/about.x the
  // walk enters the group help and leaves about.x to look up there.
  Dialog* dialog = group && rest.GetType() != calvane::URL::Empty ? group->FindDialog(rest.GetPath()) : nullptr;
  if (!dialog) throw std::runtime_error("DialogManager::GetDialog Cannot find dialog");
  dialog->SetLocation(location);
  // Looked up before the request is made, so a missing dock throws with the stack unchanged.
  molvo::Group& dock = GetDialogDock();

  auto request = std::make_unique<DialogRequest>(*this, *dialog, dock, location, m_Current);
  DialogRequest* pushed = request.get();
  pushed->OnShow.ConnectMember(this, &DialogManager::OnRequestShown);
  pushed->m_ExitRequested.ConnectMember(this, &DialogManager::OnExitRequested);
  m_Requests.push_back(std::move(request));
  if (m_Current) m_Current->m_Next = pushed;
  m_Current = pushed;
  return pushed;
}

molvo::Group& DialogManager::GetDialogDock() const {
  return FindDock(m_Movie.get(), u"ModalDock", "DialogManager::GetDialogDock could not find the molvo group ModalDock");
}

std::shared_ptr<DialogItem> DialogManager::GetDialogTree(Dialog* dialog) {
  if (!dialog || dialog->GetType() != DialogType_Simple) throw NotASimpleDialogError();
  return static_cast<SimpleDialog*>(dialog)->GetRootItem();
}

void DialogManager::CancelCurrentRequests() {
  // The whole stack is taken first: a handler may take its request (and so
  // the links below it) off the stack at once.
  std::vector<DialogRequest*> stack;
  for (DialogRequest* request = m_Current; request; request = request->m_Previous) stack.push_back(request);
  // A request that has already exited ignores this and keeps its earlier exit type.
  for (DialogRequest* request : stack) request->RequestExit(DialogExitType_Cancel);
}

void DialogManager::HandOver(calvane::event<void(DialogRequest*)>& animation, DialogRequest* request,
                             void (DialogManager::*complete)(DialogRequest*)) {
  // With listeners the request waits here until a script calls the matching complete method.
  if (animation.EntryCount() > 0) {
    animation.Invoke(request);
  } else {
    (this->*complete)(request);
  }
}

void DialogManager::OnRequestShown(DialogRequest* request) {
  LogLine(m_Log, 0, u"Animating a dialog in");
  // A request with none below it is the first dialog of the stack.
  if (!request->m_Previous) OnTopDialogIn.Invoke();
  HandOver(OnDialogIn, request, &DialogManager::DialogInComplete);
}

void DialogManager::DialogInComplete(DialogRequest* request) {
  LogLine(m_Log, 0, u"Finished animating dialog in");
  // When a newer request lies on top, input is left to that one's own in step.
  if (request && request == m_Current) RequireApplicationServices().AllowInputProcessing(true);
}

void DialogManager::OnExitRequested(DialogRequest* request) {
  LogLine(m_Log, 0, u"Got a dialog exit request");
  if (request == m_Current) RequireApplicationServices().AllowInputProcessing(false);
  HandOver(OnDialogOut, request, &DialogManager::DialogOutComplete);
}

void DialogManager::DialogOutComplete(DialogRequest* request) {
  LogLine(m_Log, 0, u"Dialog finished animating out");
  if (!request) {
    LogLine(m_Log, 0, u"Why is pDialog NULL here?");
    return;
  }
  // A second pass would fire OnExit again and queue another clean-up for a request the first one
  // had destroyed.
  if (request->m_WentOut) {
    LogLine(m_Log, 2, u"A dialog that has gone out already was completed again");
    return;
  }
  request->m_WentOut = true;
  const bool wasCurrent = request == m_Current;
  // Read before Unlink clears the links. With A, B and C stacked, C going out makes B current; B
  // going out leaves C current, now linked to A.
  DialogRequest* below = request->m_Previous;
  Unlink(*request);
  if (wasCurrent) {
    m_Current = below;
    if (!below) OnTopDialogOut.Invoke();
  }
  // A request cancelled before it was shown has saved no soft keys, so there is nothing to
  // restore.
  if (request->m_SavedSoftkeys) RequireApplicationServices().RestoreSoftkeySate();
  request->OnExit.Invoke(request);
  // Deferred because the dialog's own script may be the caller; request and component must outlive
  // this call.
  RunAtNextUpdate(&request->m_Dock, *this, [this, request] { CleanUp(request); });
}

void DialogManager::Unlink(DialogRequest& request) {
  if (request.m_Next) request.m_Next->m_Previous = request.m_Previous;
  if (request.m_Previous) request.m_Previous->m_Next = request.m_Next;
  request.m_Previous = nullptr;
  request.m_Next = nullptr;
}

void DialogManager::CleanUp(DialogRequest* request) {
  // Remove does the work here, and its result only picks the log text.
  LogLine(m_Log, 0,
          request->m_Component.Remove() ? u"Cleaning up a dialog" : u"Cleaning up a dialog that was never shown");
  RequireApplicationServices().AllowInputProcessing(true);
  const auto owned =
      std::find_if(m_Requests.begin(), m_Requests.end(),
                   [request](const std::unique_ptr<DialogRequest>& held) { return held.get() == request; });
  // Destroys the request, so this comes last and the pointer must not be used afterwards.
  if (owned != m_Requests.end()) m_Requests.erase(owned);
}

}  // namespace Lumvik
