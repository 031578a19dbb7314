/*
 * Turns a location into a page and replaces the page on show with it. Navigate first rejects or
 * diverts what needs no page change, then looks up the page and the dock, and after that moves the
 * history, the current location and the current request forward together. The animation and the
 * attaching of the page are left to Request, which takes ownership of the request before it.
 * NavigateBack and NavigateHome choose a location and go through Navigate as well. The two URL
 * parameter functions carry objects between pages by way of the settings store.
 */
#include "app/navigation/navigation.h"

#include <stdexcept>

#include "app/application_services/application_services.h"
#include "app/config/deserializer.h"
#include "app/dialogs/location_walk.h"
#include "platform/clock/clock.h"
#include "platform/process/process.h"

namespace Lumvik {

Navigation::~Navigation() {
  // The requests' components leave the dock of the movie held here.
  m_CurrentRequest.reset();
}

void Navigation::AttachConfiguredObject(std::int32_t kind, const BString&, std::unique_ptr<IConfiguredObject> object) {
  // KindCast yields null for a child of another kind, so the existing top-level group stays in
  // place then.
  if (std::unique_ptr<PageGroup> group = KindCast<PageGroup>(kind, std::move(object))) {
    m_TopLevel = std::move(group);
    m_TopLevel->SetPath(calvane::URL(u"Lumvik://"), 0);
  }
}

void Navigation::Deserialize(IDeserializer& reader) { reader.LoadObjects(*this); }

bool Navigation::Navigate(const calvane::URL& location, bool addToHistory, bool hideCurrentPage) {
  LogLine(m_Log, 0, u"[Lumvik][Navigation][", sysclock::GetTickCount(), u"] Navigating to ", location.ToString());
  // Parameters count too: the same page with other parameters is a new navigation with its own
  // request and history entry.
  if (IsSameAsCurrent(location)) {
    LogLine(m_Log, 2, u"last page is equal to current page");
    return false;
  }
  // Must come before the page lookup, which would otherwise search the groups for "shell.page".
  // The current location stays, so returning from the program shows the page the user left.
  if (ShellOut(location)) {
    LogLine(m_Log, 2,
            u"shouldn't add a shell-out to history since by the time you back to Lumvik, it's as if you went \"back\"");
    return true;
  }
  const auto found = FindPage(location, m_TopLevel.get());
  if (!found) {
    LogLine(m_Log, 3, u"Unable to find page to navigate to: ", location.ToString());
    return false;
  }
  auto [group, page] = *found;
  if (!page->GetVisibility()) return false;
  if (!page->FindComponentReference(Request::kPageReference)) {
    LogLine(m_Log, 3, u"Page has no component named page: ", location.ToString());
    return false;
  }
  // Before anything changes: a movie without the dock leaves everything as it was.
  molvo::Group& dock = GetGizmoDock();

  LogLine(m_Log, 0, u"navigate direction: ", static_cast<std::int32_t>(NavigateDirection_None));
  // Before the first navigation the current location is Empty, and an Empty entry would give
  // NavigateBack nowhere to go.
  if (addToHistory && m_CurrentLocation.GetType() != calvane::URL::Empty) m_History.push_back(m_CurrentLocation);
  m_CurrentLocation = location;
  // Each request owns the one it replaces, so the old page lives on until the new one has come in.
  // Quick navigations lengthen this chain, and Request::Begin and CompleteIn shorten it again.
  std::unique_ptr<Request> previous = std::move(m_CurrentRequest);
  m_CurrentRequest =
      std::make_unique<Request>(*group, *page, dock, location, std::move(previous), page->GetExternalScriptPath());
  Request* request = m_CurrentRequest.get();  // stays alive if a handler navigates again
  // Handlers already see the new location and request here, while the old page has not started to
  // leave. They can still connect listeners to the new request before Begin runs.
  OnNavigate.Invoke(NavigateDirection_None);
  request->Begin(hideCurrentPage);

  const Request* before = request->GetPreviousRequest();
  const int relation = before ? calvane::URL::GetRelation(before->GetLocation(), location) : calvane::URL::Unrelated;
  // Between a location and one above or below it the title is blanked for the transition.
  // Request::AttachPage sets the page's own title once the old page is out. In other cases the new
  // title shows at once.
  SetTitle(relation == calvane::URL::Below || relation == calvane::URL::Above ? BString() : page->GetTitle());
  SetTitlebarVisibility(true);
  SetTabTrayOpacity(kFullOpacity);
  return true;
}

bool Navigation::IsSameAsCurrent(const calvane::URL& location) const {
  return m_CurrentLocation.GetType() != calvane::URL::Empty &&
         calvane::URL::GetRelation(m_CurrentLocation, location) == calvane::URL::SameLocation &&
         calvane::URL::ParametersEqual(m_CurrentLocation, location);
}

// A "shell.page" location without a command, or with an empty one, is no shell-out and goes on to
// the normal page lookup.
bool Navigation::ShellOut(const calvane::URL& location) {
  BString fileName;
  if (!location.GetFileName(fileName) || !fileName.caselessEqual(BString(u"shell.page"))) return false;
  const BString command = location.GetParameter(u"command");
  if (command.length() == 0) return false;
  // Not reported: a program that cannot start leaves the shell as it is.
  process::Launch(command.view(), location.GetParameter(u"parameters").view());
  return true;
}

bool Navigation::NavigateBack() {
  if (m_History.empty()) return false;
  // Copied because pop_back destroys the entry. Navigate is told not to add to the history, or
  // going back would push the page being left: with history A, B and current C, one step back
  // shows B and leaves A.
  const calvane::URL last = m_History.back();
  m_History.pop_back();
  return Navigate(last, false, false);
}

void Navigation::NavigateHome() {
  bool handled = false;
  // The handler writes through the out parameter into the local flag, so the flag must be read
  // after Invoke and start as false.
  OnNavigateHome.Invoke(out_param<bool>(handled));
  if (handled || !m_TopLevel) return;
  for (const auto& [order, page] : m_TopLevel->GetOrderedPages()) {
    if (!page->GetVisibility()) continue;
    // Cleared only once a visible page is found; with none, history and page stay as they are.
    // Home is a fresh start, so the page being left is not added either.
    m_History.clear();
    Navigate(page->GetLocation(), false, true);
    return;
  }
}

void Navigation::SetTitle(const BString& title) {
  m_Title = title;
  OnTitleChanged.Invoke();
}

void Navigation::SetTabVisibility(bool visible) {
  m_TabVisibility = visible;
  OnTabVisibilityChanged.Invoke();
}

// The value is raw 16.16, so 50 percent is 50 << 16, or 3276800.
void Navigation::SetTabTrayOpacity(std::int32_t opacity) {
  m_TabTrayOpacity = opacity;
  OnTabTrayOpacityChanged.Invoke();
}

void Navigation::SetTitlebarVisibility(bool visible) {
  m_TitlebarVisibility = visible;
  OnTitlebarVisibilityChanged.Invoke();
}

molvo::Group& Navigation::GetGizmoDock() const {
  return FindDock(m_Movie.get(), u"GizmoDock", "Navigation::Navigate could not find the molvo group GizmoDock");
}

std::optional<std::pair<PageGroup*, Page*>> Navigation::FindPage(const calvane::URL& location, PageGroup* group) {
  calvane::URL rest(location);
  // WalkGroups takes the group segments off the copy, so afterwards rest holds what names a page.
  // An Empty rest means the location ended at a group.
  group = WalkGroups(rest, group, [](PageGroup& parent, const BString& name) { return parent.FindGroup(name); });
  if (!group) return std::nullopt;
  Page* page = nullptr;
  if (rest.GetType() == calvane::URL::Empty) {
    // The first default page in order wins; a group without one yields no page, and Navigate then
    // returns false.
    for (const auto& [order, candidate] : group->GetOrderedPages()) {
      if (candidate->IsDefault()) {
        page = candidate;
        break;
      }
    }
  } else {
    page = group->FindPage(rest.GetPath());
  }
  if (!page) return std::nullopt;
  return std::make_pair(group, page);
}

// The URL carries just a generated key while the bytes stay in the store with application
// lifetime. DeserializeFromURLParameter finds them again by that key.
void Navigation::SerializeToURLParameter(calvane::URL& location, const BString& name,
                                         const IBinarySerializable& object) {
  const Services::StorePtr store = RequireApplicationServices().GetStore();
  if (!store) throw std::runtime_error("Navigation::SerializeToURLParameter has no settings store");
  const BString key = store->GenerateKey();
  if (Services::IStorageProvider* memory = store->GetProvider(Services::Lifetime_Application)) {
    memory->SetBinaryValue(key, object.Serialize());
  }
  location.SetParameter(name, key);
}

bool Navigation::DeserializeFromURLParameter(const calvane::URL& location, const BString& name,
                                             IBinarySerializable& object) {
  if (!location.HasParameter(name)) return false;
  const BString key = location.GetParameter(name);
  // An empty key is turned away before the store is asked.
  if (key.length() == 0) return false;
  const Services::StorePtr store = RequireApplicationServices().GetStore();
  return store && object.Deserialize(store->GetBinaryValue(key));
}

}  // namespace Lumvik
