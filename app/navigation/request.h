// Lumvik::Request: one navigation from the page shown before to a new page.
//
// Navigation makes it and calls Begin once. The request cancels the open
// dialogs and keeps new ones off, switches input off, takes the previous
// page out (its NavigateOutTo listeners animate it and call
// NavigateComplete; without listeners it goes at the next dock update), then
// puts the new page's component under "GizmoDock", published to the page's
// scripts as "_request". The component stays invisible until its first
// update (the shown step: dialogs and input back on when this is still the
// navigation's current request); NavigateInFrom listeners animate it in and
// call NavigateComplete, or it completes at the next dock update, and then
// the previous request is cleaned up and destroyed.
//
// Every completion step runs from an engine update notification, never
// inside the call that asked for it. A step whose request has gone by then
// does nothing. A page whose component cannot be attached (its movie or
// character is missing) ends the navigation with a log line at level 3:
// nothing comes in, and input and dialogs stay off until a later navigation
// brings a page in.
//
// Owned by the navigation while current, then by the next request as its
// previous request until that one has come in (or the request after it
// begins). Scripts watch it (calvane::Watchable): a request kept after it
// was cleaned up reads as gone. Dialogs, input, soft keys and compaction go through the
// registered application services; logs go to the navigation's logger.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/dialogs/next_update.h"
#include "app/dialogs/published_component.h"
#include "app/pages/page.h"
#include "app/pages/page_group.h"
#include "app/pages/script_global.h"
#include "foundation/script/event.h"
#include "foundation/url/url.h"
#include "molvo/asset.h"

namespace Lumvik {

class Request;

enum NavigateDirection : std::int32_t {
  NavigateDirection_None = 0,
  NavigateDirection_Refresh = 1,
  NavigateDirection_Left = 2,
  NavigateDirection_Right = 3,
  NavigateDirection_Front = 4,
  NavigateDirection_Back = 5,
  NavigateDirection_Arbitrary = 6,
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::Request> : calvane::ScriptTypeSlot<Lumvik::Request> {};

namespace Lumvik {

class Request final : public IScriptGlobal, public calvane::Watchable {
 public:
  // The name of the page's main component reference.
  static constexpr const char16_t* kPageReference = u"page";

  Request(PageGroup& group, Page& page, molvo::Group& dock, const calvane::URL& location,
          std::unique_ptr<Request> previous, const calvane::URL& externalScript);
  ~Request() override = default;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  calvane::SwigScriptObject GetScriptObject() override;
  BString GetGlobalName() override { return u"_request"; }

  void Begin(bool hideCurrent);
  // For scripts: at the next dock update, completes the step in progress
  // (out while this page is going out, else in).
  void NavigateComplete();

  PageGroup* GetPageGroup() const { return &m_Group; }
  Page* GetPage() const { return &m_Page; }
  // Lent to scripts, not a copy.
  calvane::URL* GetURL() { return &m_Location; }
  const calvane::URL& GetLocation() const { return m_Location; }
  Request* GetPreviousRequest() const { return m_Previous.get(); }
  bool HasPreviousRequest() const { return m_Previous != nullptr; }
  std::int32_t GetDirection() const { return m_Direction; }
  bool IsNavigatingOut() const { return m_NavigatingOut; }
  molvo::Component* GetComponent() const { return m_Component.get(); }

  calvane::event<void(std::int32_t)> NavigateInFrom;
  calvane::event<void(std::int32_t)> NavigateOutTo;

 private:
  void NavigateIn();
  // Puts the page's component under the dock; throws what attaching throws.
  void AttachPage();
  void OnShown();
  void CompleteOut();
  void CompleteIn();
  void CleanUpBeforePrevious();
  void RunExternalScript(molvo::Asset* component);
  // Takes the component out and asks for compaction (the request itself is
  // destroyed by its owner).
  void CleanUp();

  calvane::event<void()> m_NavigatedOut;
  bool m_NavigatingOut = false;
  molvo::Group& m_Dock;
  PageGroup& m_Group;
  Page& m_Page;
  calvane::URL m_Location;
  std::int32_t m_Direction = NavigateDirection_None;
  std::unique_ptr<Request> m_Previous;
  PublishedComponent m_Component;
  calvane::URL m_ExternalScript;
  std::uint32_t m_StartTime = 0;
};

}  // namespace Lumvik
