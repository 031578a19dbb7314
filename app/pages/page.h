// Lumvik::Page: one screen of the interface (`Page` element).
//
// A page keeps its attributes from the file, its component references by
// name (the first of a name stays; "page" is its main component) and the
// location its group gives it. Its visibility starts as the file says; once
// the page has a location, the stored hidden flag decides it: the persistent
// integer setting "<location>.hidden" (lifetime 1) hides the page when it is
// 1. The page listens to that setting's change event (one connection, moved
// when the location changes, removed by the destructor) and fires
// OnVisibilityChanged (page, visible) whenever the visibility changes.
//
// CreateComponent and DetachComponent are the scripts' Attach and Detach of
// further components: the page owns every component it created until it is
// detached (or the page goes); a name the page does not hold gives null or
// false and touches nothing.
//
// Owned by its page group; scripts watch it (calvane::Watchable), so a page
// kept after its group went reads as gone. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/config/configured_object.h"
#include "app/config/named_children.h"
#include "app/pages/component_reference.h"
#include "app/pages/page_host.h"
#include "foundation/script/event.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"

namespace Lumvik {
class Page;
}

template <>
struct calvane::ScriptType<Lumvik::Page> : calvane::ScriptTypeSlot<Lumvik::Page> {};

namespace Lumvik {

class Page final : public IConfiguredObject, public calvane::Watchable {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::Page;

  explicit Page(IPageHost& host) : m_Host(host) {}
  ~Page() override;

  // Keeps ComponentReference children by name; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Reads the page attributes, resolves a non-empty ExternalScriptPath
  // against the program's folder (an absolute one throws), loads children.
  void Deserialize(IDeserializer& reader) override;

  // A new component for the reference `name`, attached as the last child of
  // `parent`; null when the page holds no such reference.
  molvo::Component* CreateComponent(const BString& name, molvo::Asset& parent);
  // Detaches and destroys the reference's component; false when there is none.
  bool DetachComponent(const BString& name, molvo::Asset& parent);
  ComponentReference* FindComponentReference(const BString& name) const { return m_Children.Find(name); }
  const NamedChildren<ComponentReference>& GetComponentReferences() const { return m_Children; }

  // Gives the page its location and refreshes the hidden flag.
  void SetLocation(const calvane::URL& location);
  const calvane::URL& GetLocation() const { return m_Location; }
  // The title, localized through the page host.
  BString GetTitle() const;
  const BString& GetRawTitle() const { return m_Title; }
  bool GetVisibility() const { return m_Visibility; }
  std::int32_t GetOrder() const { return m_Order; }
  bool IsDefault() const { return m_Default; }
  const BString& GetPackageName() const { return m_PackageName; }
  const calvane::URL& GetExternalScriptPath() const { return m_ExternalScriptPath; }

  // Reads the stored hidden flag of the location and updates the visibility.
  void RefreshHidden();

  calvane::event<void(Page*, bool)> OnVisibilityChanged;

 private:
  void WatchHiddenKey(const BString& key);
  void StopWatching();

  IPageHost& m_Host;
  calvane::URL m_Location;
  std::int32_t m_Order = 0;
  bool m_Default = false;
  bool m_Visibility = true;
  BString m_PackageName;
  BString m_Title;
  calvane::URL m_ExternalScriptPath;
  NamedChildren<ComponentReference> m_Children;
  std::vector<std::unique_ptr<molvo::Component>> m_CreatedComponents;
  Services::StorePtr m_WatchedStore;  // the store and key of the one connection
  BString m_WatchedKey;
};

}  // namespace Lumvik
