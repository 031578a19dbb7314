// Lumvik::DialogGroup: dialogs and further dialog groups under one path
// level (`DialogGroup` element).
//
// Dialogs (plain and simple together) and groups are kept by name in two
// name spaces; the first of a name stays. A group's location is its parent's
// with its name appended (the root group's is empty); whenever a group gets
// its location it passes the appended locations on to its dialogs and
// groups, and a child attached later gets one at once. Owns its children;
// owned by its parent group or the dialog manager. UI thread.
#pragma once

#include <memory>

#include "app/config/configured_object.h"
#include "app/config/named_children.h"
#include "app/dialogs/dialog.h"
#include "foundation/url/url.h"

namespace Lumvik {

class DialogGroup final : public IConfiguredObject {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::DialogGroup;

  // Keeps Dialog, SimpleDialog and DialogGroup children; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Loads children.
  void Deserialize(IDeserializer& reader) override;

  void SetLocation(const calvane::URL& location);
  const calvane::URL& GetLocation() const { return m_Location; }
  Dialog* FindDialog(const BString& name) const { return m_Dialogs.Find(name); }
  DialogGroup* FindGroup(const BString& name) const { return m_Groups.Find(name); }

 private:
  calvane::URL ChildLocation(const BString& name) const;

  calvane::URL m_Location;
  NamedChildren<Dialog> m_Dialogs;
  NamedChildren<DialogGroup> m_Groups;
};

}  // namespace Lumvik
