// Lumvik::Dialog and Lumvik::SimpleDialog: the dialogs of the page
// description (`Dialog` and `SimpleDialog` elements).
//
// A dialog keeps its package name, its component references by name (the
// first of a name stays; "dialogItem" is the dialog's component) and its
// location: the one its group gives it, then the one each request for it
// uses. A simple dialog adds the root of an item tree (the last `DialogItem`
// child wins). Owned by their dialog group; scripts watch them
// (calvane::Watchable). UI thread.
#pragma once

#include <cstdint>
#include <memory>

#include "app/config/configured_object.h"
#include "app/config/named_children.h"
#include "app/dialogs/dialog_item.h"
#include "app/pages/component_reference.h"
#include "foundation/script/script_object.h"
#include "foundation/url/url.h"

namespace Lumvik {

enum DialogType : std::int32_t { DialogType_Custom = 0, DialogType_Simple = 1 };
enum DialogExitType : std::int32_t { DialogExitType_OK = 0, DialogExitType_Cancel = 1, DialogExitType_Other = 2 };

class Dialog : public IConfiguredObject, public calvane::Watchable {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::Dialog;

  // Keeps ComponentReference children by name; other kinds are discarded.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Reads the required PackageName, then loads children.
  void Deserialize(IDeserializer& reader) override;

  virtual DialogType GetType() const { return DialogType_Custom; }
  const BString& GetPackageName() const { return m_PackageName; }
  const calvane::URL& GetLocation() const { return m_Location; }
  void SetLocation(const calvane::URL& location) { m_Location = location; }
  ComponentReference* FindComponentReference(const BString& name) const { return m_Children.Find(name); }

 private:
  calvane::URL m_Location;
  BString m_PackageName;
  NamedChildren<ComponentReference> m_Children;
};

class SimpleDialog final : public Dialog {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::SimpleDialog;

  // A DialogItem child becomes the root item (replacing an earlier one);
  // every other child goes where a plain dialog keeps it.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;

  DialogType GetType() const override { return DialogType_Simple; }
  // Null until the file gave one.
  const std::shared_ptr<DialogItem>& GetRootItem() const { return m_Root; }

 private:
  std::shared_ptr<DialogItem> m_Root;
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::Dialog> : calvane::ScriptTypeSlot<Lumvik::Dialog> {};
