/*
 * Sorts loaded children into pages and groups, then hands locations down the tree. Giving pages
 * their location makes them read their hidden flag, so SetPath can fire visibility events.
 */
#include "app/pages/page_group.h"

#include "app/config/deserializer.h"

namespace Lumvik {
namespace {

// Works on a copy, so siblings all start from the same parent location.
calvane::URL Appended(const calvane::URL& location, const BString& name) {
  calvane::URL child = location;
  child.AppendPath(name);
  return child;
}

}  // namespace

void PageGroup::AttachConfiguredObject(std::int32_t kind, const BString& name,
                                       std::unique_ptr<IConfiguredObject> object) {
  if (kind == static_cast<std::int32_t>(Page::kKind)) {
    if (Page* page = m_Pages.Add(name, KindCast<Page>(kind, std::move(object)))) {
      // Order is read here once, so a page must have its attributes before it is attached.
      m_OrderedPages[page->GetOrder()] = page;
    }
  } else {
    m_Groups.Add(name, KindCast<PageGroup>(kind, std::move(object)));
  }
}

void PageGroup::Deserialize(IDeserializer& reader) { reader.LoadObjects(*this); }

void PageGroup::SetPath(const calvane::URL& location, std::int32_t level) {
  m_Location = location;
  m_Level = level;
  for (const auto& [name, group] : m_Groups.Items()) group->SetPath(Appended(location, name), level + 1);
  for (const auto& [name, page] : m_Pages.Items()) page->SetLocation(Appended(location, name));
}

}  // namespace Lumvik
