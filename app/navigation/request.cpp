/*
 * Runs one page change as a chain of steps spread over engine updates. Begin shuts off dialogs and
 * input and sends the previous request out; its CompleteOut fires m_NavigatedOut, which leads to
 * NavigateIn here. That attaches the new component invisibly, OnShown reveals it and restores
 * input, and CompleteIn drops the previous request. Where listeners animate a step, the chain
 * waits for their call to NavigateComplete. Steps are tied to a request, so they lapse when it is
 * destroyed.
 */
#include "app/navigation/request.h"

#include <stdexcept>

#include "app/application_services/application_services.h"
#include "app/dialogs/dialog_manager.h"
#include "app/dialogs/location_walk.h"
#include "app/navigation/navigation.h"
#include "foundation/log/log_line.h"
#include "molvo/script_files.h"
#include "molvo_base/debug.h"
#include "platform/clock/clock.h"

namespace Lumvik {

namespace {

// Null while no services are registered or they have no navigation, so callers check the result.
Navigation* CurrentNavigation() {
  IApplicationServices* services = ApplicationServices();
  return services ? services->GetNavigation() : nullptr;
}

LogPtr NavigationLog() {
  Navigation* navigation = CurrentNavigation();
  return navigation ? navigation->GetLog() : LogPtr();
}

}  // namespace

// The group, page and dock are held by reference and must outlive the request; the location is a
// copy, and the previous request becomes this one's property.
Request::Request(PageGroup& group, Page& page, molvo::Group& dock, const calvane::URL& location,
                 std::unique_ptr<Request> previous, const calvane::URL& externalScript)
    : m_Dock(dock),
      m_Group(group),
      m_Page(page),
      m_Location(location),
      m_Previous(std::move(previous)),
      m_ExternalScript(externalScript) {}

calvane::SwigScriptObject Request::GetScriptObject() {
  return calvane::ScriptWatched(calvane::ScriptType<Request>::record, this, GetLifeToken());
}

void Request::Begin(bool hideCurrent) {
  m_StartTime = sysclock::GetTickCount();
  const LogPtr log = NavigationLog();
  LogLine(log, 0, u"Beginning request");
  LogLine(log, 0, u"Canceling current dialogs and disabling new ones");
  IApplicationServices& services = RequireApplicationServices();
  if (DialogManager* dialogs = services.GetDialogManager()) {
    dialogs->CancelCurrentRequests();
    dialogs->SetDialogsEnabled(false);
  }
  services.AllowInputProcessing(false);
  services.ClearSoftkeyStacks();

  if (!m_Previous) {
    NavigateIn();
    return;
  }
  Request& previous = *m_Previous;
  // Happens when a navigation starts before the last one has finished. If A is still leaving for B
  // and C begins, B still owns A, and C clears A away without waiting for B.
  if (previous.m_Previous) RunAtNextUpdate(&previous.m_Dock, *this, [this] { CleanUpBeforePrevious(); });
  if (hideCurrent) {
    if (molvo::Component* component = previous.m_Component.get()) {
      component->SetOpacity(0);
    } else {
      LogLine(log, 0, u"Component is null");
    }
  }
  previous.m_NavigatedOut.ConnectMember(this, &Request::NavigateIn);
  // Set before the listeners run, because NavigateComplete reads the flag at the moment it is
  // called to tell going out from coming in.
  previous.m_NavigatingOut = true;
  if (previous.NavigateOutTo.EntryCount() > 0) {
    previous.NavigateOutTo.Invoke(m_Direction);
  } else {
    // Without listeners nobody would call NavigateComplete, so the step is scheduled here. It is
    // tied to the previous request, whose reference the lambda uses.
    RunAtNextUpdate(&previous.m_Dock, previous, [&previous] { previous.CompleteOut(); });
  }
}

void Request::NavigateComplete() {
  // Captured now, since the flag may have changed by the time the update runs.
  const bool goingOut = m_NavigatingOut;
  RunAtNextUpdate(&m_Dock, *this, [this, goingOut] {
    if (goingOut) {
      CompleteOut();
    } else {
      CompleteIn();
    }
  });
}

void Request::NavigateIn() {
  // Disconnected first, so a repeated completion of the old page cannot attach the new one twice.
  if (m_Previous) m_Previous->m_NavigatedOut.DisconnectMember(this, &Request::NavigateIn);
  try {
    AttachPage();
  } catch (const std::exception& error) {
    // The navigation ends here; input and dialogs stay off until the next one comes in.
    LogLine(NavigationLog(), 3, u"Request::NavigateIn could not attach the page ", m_Location.ToString(), u": ",
            error.what());
  }
}

void Request::AttachPage() {
  ComponentReference* reference = m_Page.FindComponentReference(kPageReference);
  if (!reference) throw std::runtime_error("Request::NavigateIn the page has no component named page");
  AddMissingParameters(m_Location, reference->GetMolvoPath());
  molvo::Component& component = m_Component.Attach(*reference, m_Dock, *this);
  if (Navigation* navigation = CurrentNavigation()) navigation->SetTitle(m_Page.GetTitle());
  component.SetOpacity(0);
  RunAtNextUpdate(&component, *this, [this] { OnShown(); });
  if (m_ExternalScript.ToString().length() > 0) component.OnLoad.ConnectMember(this, &Request::RunExternalScript);
}

void Request::RunExternalScript(molvo::Asset* asset) {
  // One run per navigation: a later load event of the same component does not start the script
  // again.
  asset->OnLoad.DisconnectMember(this, &Request::RunExternalScript);
  lua_State* L = m_Component ? m_Component.get()->GetLuaState() : nullptr;
  if (!L) return;
  // Loading only compiles the file and leaves the chunk on the Lua stack; CallScript below runs it
  // with no arguments and no results.
  if (molvo::LuaLoadFile(L, m_ExternalScript.ToString()) != 0) {
    molvo::LuaError(L);
    return;
  }
  molvo::CallScript(L, 0, 0);
}

void Request::OnShown() {
  m_Component.get()->SetOpacity(Navigation::kFullOpacity);
  Navigation* navigation = CurrentNavigation();
  // A request already replaced by a newer one must not switch input back on in the middle of that
  // one's transition.
  if (navigation && navigation->GetCurrentRequest() == this) {
    LogLine(navigation->GetLog(), 0, u"Current request has navigated in (", sysclock::GetTickCount() - m_StartTime,
            u"), enabling dialogs\n");
    IApplicationServices& services = RequireApplicationServices();
    if (DialogManager* dialogs = services.GetDialogManager()) dialogs->SetDialogsEnabled(true);
    services.AllowInputProcessing(true);
  }
  // From here on NavigateComplete means that this page has come in.
  m_NavigatingOut = false;
  if (NavigateInFrom.EntryCount() > 0) {
    if (navigation && navigation->OnBackgroundAnimate.EntryCount() > 0)
      navigation->OnBackgroundAnimate.Invoke(m_Direction);
    NavigateInFrom.Invoke(m_Direction);
  } else {
    RunAtNextUpdate(&m_Dock, *this, [this] { CompleteIn(); });
  }
}

void Request::CompleteOut() {
  LogLine(NavigationLog(), 0, u"Navigate out complete: ", m_Location.ToString());
  m_NavigatedOut.Invoke();
}

void Request::CompleteIn() {
  LogLine(NavigationLog(), 0, u"Navigate in complete: ", m_Location.ToString());
  // The first page has no previous request, and a repeated completion finds it already gone.
  if (!m_Previous) return;
  m_Previous->CleanUp();
  m_Previous.reset();
}

void Request::CleanUpBeforePrevious() {
  // Checked again because the chain may have been shortened between scheduling and this update.
  if (!m_Previous || !m_Previous->m_Previous) return;
  m_Previous->m_Previous->CleanUp();
  m_Previous->m_Previous.reset();
}

void Request::CleanUp() {
  const LogPtr log = NavigationLog();
  LogLine(log, 0,
          m_Component.Remove() ? u"Finished cleaning up a request" : u"Cleaned up a request that was never begun");
  // Asked for after the component is out, so that compaction can reclaim what it held.
  if (IApplicationServices* services = ApplicationServices()) services->RequestCompaction();
}

}  // namespace Lumvik
