/*
 * Sorts loaded children by kind into dialogs and groups, and passes locations down the tree.
 * Setting a group's location sets each child's, which recurses through nested groups.
 */
#include "app/dialogs/dialog_group.h"

#include "app/config/deserializer.h"

namespace Lumvik {

void DialogGroup::AttachConfiguredObject(std::int32_t kind, const BString& name,
                                         std::unique_ptr<IConfiguredObject> object) {
  const auto code = static_cast<ConfiguredObjectKind>(kind);
  if (code == ConfiguredObjectKind::Dialog || code == ConfiguredObjectKind::SimpleDialog) {
    std::unique_ptr<Dialog> dialog = code == ConfiguredObjectKind::Dialog
                                         ? KindCast<Dialog>(kind, std::move(object))
                                         : KindCast<SimpleDialog>(kind, std::move(object));
    // Only a child that Add hands back gets a location; a repeated name yields none.
    if (Dialog* kept = m_Dialogs.Add(name, std::move(dialog))) kept->SetLocation(ChildLocation(name));
  } else if (code == ConfiguredObjectKind::DialogGroup) {
    if (DialogGroup* kept = m_Groups.Add(name, KindCast<DialogGroup>(kind, std::move(object)))) {
      kept->SetLocation(ChildLocation(name));
    }
  }
}

void DialogGroup::Deserialize(IDeserializer& reader) { reader.LoadObjects(*this); }

void DialogGroup::SetLocation(const calvane::URL& location) {
  // Stored before the loops, because ChildLocation builds on m_Location.
  m_Location = location;
  for (const auto& [name, dialog] : m_Dialogs.Items()) dialog->SetLocation(ChildLocation(name));
  for (const auto& [name, group] : m_Groups.Items()) group->SetLocation(ChildLocation(name));
}

calvane::URL DialogGroup::ChildLocation(const BString& name) const {
  calvane::URL location(m_Location);
  // Appends to a copy, so siblings start from the same base: under menu, the child help gets menu
  // and then help.
  location.AppendPath(name);
  return location;
}

}  // namespace Lumvik
