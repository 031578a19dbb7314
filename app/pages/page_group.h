// Lumvik::PageGroup: pages and further groups under one path level
// (`PageGroup` element).
//
// Pages and groups are kept by name in separate name spaces (the first of a
// name stays, a later one is destroyed). Pages are also listed by Order: a
// later page of an Order takes the earlier one's place in that list (both stay
// reachable by name); a page discarded for its name never enters the list.
// SetPath gives the group its location and level and passes locations down:
// each child group gets the location with its name appended and level + 1,
// each page the location with its name appended (the page then reads its
// hidden flag). The navigation calls SetPath("Lumvik://", 0) on its
// top-level group.
//
// Owns its pages and groups; owned by its parent group or the navigation.
// Scripts watch it (calvane::Watchable): a group kept after it went reads as
// gone. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "app/config/configured_object.h"
#include "app/config/named_children.h"
#include "app/pages/page.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"

namespace Lumvik {
class PageGroup;
}

template <>
struct calvane::ScriptType<Lumvik::PageGroup> : calvane::ScriptTypeSlot<Lumvik::PageGroup> {};

namespace Lumvik {

class PageGroup final : public IConfiguredObject, public calvane::Watchable {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::PageGroup;
  using OrderedPages = std::map<std::int32_t, Page*>;  // ascending Order, not owning

  // Keeps Page and PageGroup children; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Loads children.
  void Deserialize(IDeserializer& reader) override;

  void SetPath(const calvane::URL& location, std::int32_t level);
  const calvane::URL& GetPath() const { return m_Location; }
  std::int32_t GetLevel() const { return m_Level; }

  const OrderedPages& GetOrderedPages() const { return m_OrderedPages; }
  Page* FindPage(const BString& name) const { return m_Pages.Find(name); }
  PageGroup* FindGroup(const BString& name) const { return m_Groups.Find(name); }
  const NamedChildren<Page>& GetPages() const { return m_Pages; }
  const NamedChildren<PageGroup>& GetGroups() const { return m_Groups; }

 private:
  OrderedPages m_OrderedPages;
  calvane::URL m_Location;
  NamedChildren<Page> m_Pages;
  NamedChildren<PageGroup> m_Groups;
  std::int32_t m_Level = 0;
};

}  // namespace Lumvik
