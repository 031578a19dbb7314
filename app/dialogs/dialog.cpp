/*
 * Fills dialogs from their configuration: the package name is read first, then the reader loads
 * children into the dialog. SimpleDialog takes DialogItem children as its root and leaves other
 * kinds to Dialog, which casts them to component references.
 */
#include "app/dialogs/dialog.h"

#include "app/config/deserializer.h"

namespace Lumvik {

void Dialog::AttachConfiguredObject(std::int32_t kind, const BString& name, std::unique_ptr<IConfiguredObject> object) {
  m_Children.Add(name, KindCast<ComponentReference>(kind, std::move(object)));
}

void Dialog::Deserialize(IDeserializer& reader) {
  reader.ReadPackageName(m_PackageName);
  reader.LoadObjects(*this);
}

void SimpleDialog::AttachConfiguredObject(std::int32_t kind, const BString& name,
                                          std::unique_ptr<IConfiguredObject> object) {
  if (kind == static_cast<std::int32_t>(DialogItem::kKind)) {
    m_Root = KindCast<DialogItem>(kind, std::move(object));
    return;
  }
  Dialog::AttachConfiguredObject(kind, name, std::move(object));
}

}  // namespace Lumvik
