// Navigation, pages, page groups, requests and the page iterator as scripts
// see them.
#include <new>

#include "app/navigation/navigation.h"
#include "app/navigation/request.h"
#include "app/pages/page.h"
#include "app/pages/page_group.h"
#include "foundation/binding/binding.h"
#include "foundation/script/binary_serializable.h"
#include "foundation/url/url.h"
#include "molvo/asset.h"
#include "swig/core/core_parts.h"
#include "swig/core/page_iterator.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using PageIterator = calvane::ILUAMapIterator<std::int32_t, Page>;

// --- Navigation ---
bool NavigateTo(Navigation& navigation, const calvane::URL& location) {
  // The script's URL is copied, so the navigation gets a temporary of its own and the script's
  // object stays as it was.
  return navigation.Navigate(calvane::URL(location));
}
// Each argument count has a function of its own because a wrapper is made from one fixed
// signature. What the missing arguments mean is left to Navigation::Navigate and not repeated
// here.
bool NavigateToWithHistory(Navigation& navigation, const calvane::URL& location, bool addToHistory) {
  return navigation.Navigate(calvane::URL(location), addToHistory);
}
bool NavigateToHiding(Navigation& navigation, const calvane::URL& location, bool addToHistory, bool hideCurrent) {
  return navigation.Navigate(calvane::URL(location), addToHistory, hideCurrent);
}
// Has the shape of a raw Lua function, since the choice of form has to be made before any argument
// is converted.
int Navigate(lua_State* L) {
  // The counts include the object itself: navigation:Navigate(url) arrives with 2 values,
  // navigation:Navigate(url, true) with 3 and navigation:Navigate(url, true, false) with 4. The
  // types of the arguments play no part in the choice.
  return swigrt::DispatchByCount(L, "Navigation_Navigate",
                                 {{2, swigrt::MethodWrapper<Navigation, NavigateTo>},
                                  {3, swigrt::MethodWrapper<Navigation, NavigateToWithHistory>},
                                  {4, swigrt::MethodWrapper<Navigation, NavigateToHiding>}});
}

// The opacity is the script's number itself: 16.16 on the native side.
calvane::Fixed16 GetTabTrayOpacity(Navigation& navigation) { return {navigation.GetTabTrayOpacity()}; }
// The raw value passes through without scaling, as it does in the getter, so the two must stay a
// pair. In 16.16 an opacity of 0.5 is raw 32768 and 1 is raw 65536.
void SetTabTrayOpacity(Navigation& navigation, calvane::Fixed16 opacity) { navigation.SetTabTrayOpacity(opacity.raw); }

// A location (or WebURL) is copied into the history; nil has nothing to keep.
void PushOntoHistory(Navigation& navigation, calvane::URL* location) {
  // The parameter is a pointer and not a reference so that nil can arrive, as null; the call then
  // leaves the history unchanged.
  if (location) navigation.PushOntoHistory(calvane::URL(*location));
}

// --- Page ---
// The parent is an engine group (or a component); the component arrives as
// the engine presents it.
swigrt::Presented<molvo::Component> AttachComponent(Page& page, const BString& name, molvo::Group& parent) {
  // The page creates the component under the given parent and stays the one to ask for it by name,
  // through ComponentExists and Detach.
  return {page.CreateComponent(name, parent)};
}
// The true says that the call was made. It does not tell whether a component of that name was
// attached.
bool DetachComponent(Page& page, const BString& name, molvo::Group& parent) {
  page.DetachComponent(name, parent);
  return true;
}
// Reduces the page's reference to a yes or no, so no pointer reaches the script.
bool ComponentExists(Page& page, const BString& name) { return page.FindComponentReference(name) != nullptr; }
calvane::URL PageGetPath(Page& page) { return page.GetLocation(); }

// --- PageGroup ---
// The cursor walks the group's own map while the group lives.
int GetOrderedPages(lua_State* L) {
  // Serves both the GetOrderedPages method and the Pages attribute. The iterator is given the
  // group's map and, beside it, the group's life token, by which it can tell that the map's owner
  // has gone.
  PageGroup& group = swigrt::Self<PageGroup>(L);
  auto* iterator = new (std::nothrow)
      calvane::LuaMapIterator<PageGroup::OrderedPages>(group.GetOrderedPages(), group.GetLifeToken());
  // new (std::nothrow) reports a failed allocation as null, so in that case this call receives a
  // null iterator.
  swigrt::PushCounted<PageIterator>(L, iterator, iterator);  // the userdata holds the only count
  // One Lua value is returned, the iterator pushed just above.
  return 1;
}
// Unlike the request's URL, the path is returned by value, so it does not depend on the group
// afterwards.
calvane::URL GroupGetPath(PageGroup& group) { return group.GetPath(); }

// --- Request ---
// The request's own location, keeping the request's userdata alive.
swigrt::Dependent<calvane::URL> RequestGetURL(Request& request) { return {request.GetURL()}; }

// --- the page iterator ---
std::int32_t IteratorGetKey(PageIterator& iterator) {
  // The iterator answers a pointer, null when it has no key to give. Scripts then see 0, which a
  // page stored under key 0 would answer too, so 0 alone does not prove that the walk has ended.
  const std::int32_t* key = iterator.GetKey();
  return key ? *key : 0;
}

// Objects that the shell owns and may drop go through Watch; values and the request's own URL do
// not need it.
void DefineClasses() {
  // The properties use the same getters and setters as the methods, so both spellings act on the
  // same state. CurrentRequest and TopLevelPageGroup have no setter: scripts change them by
  // navigating.
  Class<Navigation>("Navigation", "Lumvik::Navigation *")
      .Method<Watch<&Navigation::GetCurrentRequest>>("GetCurrentRequest")
      .Method<Watch<&Navigation::GetTopLevelPageGroup>>("GetTopLevelPageGroup")
      .Method<&Navigation::GetTitle>("GetTitle")
      .Method<&Navigation::SetTitle>("SetTitle")
      .Method<&Navigation::GetTabVisibility>("GetTabVisibility")
      .Method<&Navigation::SetTabVisibility>("SetTabVisibility")
      .Method<GetTabTrayOpacity>("GetTabTrayOpacity")
      .Method<SetTabTrayOpacity>("SetTabTrayOpacity")
      .Method<&Navigation::GetTitlebarVisibility>("GetTitlebarVisibility")
      .Method<&Navigation::SetTitlebarVisibility>("SetTitlebarVisibility")
      .Method<Navigate>("Navigate")
      .Method<&Navigation::NavigateBack>("NavigateBack")
      .Method<PushOntoHistory>("PushOntoHistory")
      .Method<&Navigation::NavigateHome>("NavigateHome")
      .ReadOnly<Watch<&Navigation::GetCurrentRequest>>("CurrentRequest")
      .ReadOnly<Watch<&Navigation::GetTopLevelPageGroup>>("TopLevelPageGroup")
      .Property<&Navigation::GetTitle, &Navigation::SetTitle>("Title")
      .Property<&Navigation::GetTabVisibility, &Navigation::SetTabVisibility>("TabVisibility")
      .Property<GetTabTrayOpacity, SetTabTrayOpacity>("TabTrayOpacity")
      .Property<&Navigation::GetTitlebarVisibility, &Navigation::SetTitlebarVisibility>("TitlebarVisibility")
      .Event<&Navigation::OnNavigate>("OnNavigate")
      .Event<&Navigation::OnTabVisibilityChanged>("OnTabVisibilityChanged")
      .Event<&Navigation::OnTabTrayOpacityChanged>("OnTabTrayOpacityChanged")
      .Event<&Navigation::OnTitleChanged>("OnTitleChanged")
      .Event<&Navigation::OnTitlebarVisibilityChanged>("OnTitlebarVisibilityChanged")
      .Event<&Navigation::OnNavigateHome>("OnNavigateHome")
      .Event<&Navigation::OnBackgroundAnimate>("OnBackgroundAnimate");

  // Scripts see shorter names than the wrappers have: Attach and Detach run AttachComponent and
  // DetachComponent.
  Class<Page>("Page", "Lumvik::Page *")
      .Method<AttachComponent>("Attach")
      .Method<DetachComponent>("Detach")
      .Method<ComponentExists>("ComponentExists")
      .Method<PageGetPath>("GetPath")
      .Method<&Page::GetTitle>("GetTitle")
      .Method<&Page::GetVisibility>("GetVisibility")
      .ReadOnly<PageGetPath>("Path")
      .ReadOnly<&Page::GetTitle>("Title")
      .ReadOnly<&Page::GetVisibility>("Visibility")
      .Event<&Page::OnVisibilityChanged>("OnVisibilityChanged");

  // Every read of Pages makes a new iterator with its own cursor. A script that walks the pages
  // should read it once and keep it; reading group.Pages again inside the loop would give a
  // different cursor.
  Class<PageGroup>("PageGroup", "Lumvik::PageGroup *")
      .Method<GetOrderedPages>("GetOrderedPages")
      .Method<&PageGroup::GetLevel>("GetLevel")
      .Method<GroupGetPath>("GetPath")
      .ReadOnly<GetOrderedPages>("Pages")
      .ReadOnly<&PageGroup::GetLevel>("Level")
      .ReadOnly<GroupGetPath>("Path");

  // The page group, the page and the previous request are watched and may go while the script
  // holds them. The URL is the opposite case: it belongs to the request and holds it.
  // NavigateInFrom and NavigateOutTo are events, although they read like methods.
  Class<Request>("Request", "Lumvik::Request *")
      .Method<&Request::NavigateComplete>("NavigateComplete")
      .Method<Watch<&Request::GetPageGroup>>("GetPageGroup")
      .Method<Watch<&Request::GetPage>>("GetPage")
      .Method<RequestGetURL>("GetURL")
      .Method<Watch<&Request::GetPreviousRequest>>("GetPreviousRequest")
      .Method<&Request::HasPreviousRequest>("GetHasPreviousRequest")
      .ReadOnly<Watch<&Request::GetPageGroup>>("PageGroup")
      .ReadOnly<Watch<&Request::GetPage>>("Page")
      .ReadOnly<RequestGetURL>("URL")
      .ReadOnly<Watch<&Request::GetPreviousRequest>>("PreviousRequest")
      .ReadOnly<&Request::HasPreviousRequest>("HasPreviousRequest")
      .Event<&Request::NavigateInFrom>("NavigateInFrom")
      .Event<&Request::NavigateOutTo>("NavigateOutTo");

  // The bar in the type text separates two names for the same type, so signatures that use either
  // one find this class. GetKey goes through the wrapper above because the native getter answers a
  // pointer; GetValue is watched because the pages belong to the shell.
  Class<PageIterator>("ILUAMapIteratorIntPage",
                      "calvane::ILUAMapIterator<int,Lumvik::Page > *|ILUAMapIteratorIntPage *")
      .Method<&PageIterator::First>("First")
      .Method<&PageIterator::Next>("Next")
      .Method<IteratorGetKey>("GetKey")
      .Method<Watch<&PageIterator::GetValue>>("GetValue")
      .Method<&PageIterator::GetCount>("GetCount");

  // Names the type alone; the NavigateDirection values come from CoreConstants.
  swigrt::Enumeration<NavigateDirection>("NavigateDirection", "Lumvik::NavigateDirection *");
  swigrt::NameType<IBinarySerializable>("IBinarySerializable *");
}

}  // namespace

// Besides its types, this part adds two global functions, which take no Navigation object in
// front.
void DefineNavigationClasses(swigrt::ModuleDefinition& module) {
  DefineClasses();
  // These are the seven types named in DefineClasses; a new one belongs in both places.
  for (swig_type_info* type : {swigrt::TypeOf<IBinarySerializable>(), swigrt::TypeOf<NavigateDirection>(),
                               swigrt::TypeOf<Navigation>(), swigrt::TypeOf<Page>(), swigrt::TypeOf<PageGroup>(),
                               swigrt::TypeOf<Request>(), swigrt::TypeOf<PageIterator>()}) {
    module.types.push_back(type);
  }
  // The name follows the Class_Function pattern of the module's globals, so scripts call it as a
  // plain function and not with a colon.
  module.functions.push_back(
      {"Navigation_SerializeToURLParameter", swigrt::FunctionWrapper<&Navigation::SerializeToURLParameter>});
  module.functions.push_back(
      {"Navigation_DeserializeFromURLParameter", swigrt::FunctionWrapper<&Navigation::DeserializeFromURLParameter>});
}

}  // namespace Lumvik::Bindings
