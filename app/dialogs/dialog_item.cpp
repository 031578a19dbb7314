/*
 * Builds the item tree; loaded children and those added by scripts both go through Append, which
 * names and stores them.
 */
#include "app/dialogs/dialog_item.h"

#include "app/config/deserializer.h"

namespace Lumvik {

void DialogItem::AttachConfiguredObject(std::int32_t kind, const BString& name,
                                        std::unique_ptr<IConfiguredObject> object) {
  if (std::unique_ptr<DialogItem> child = KindCast<DialogItem>(kind, std::move(object))) {
    Append(name, std::move(child));
  }
}

void DialogItem::Deserialize(IDeserializer& reader) {
  reader.ReadTitle(m_Title);
  reader.LoadObjects(*this);
}

// The new child shares this item's host, so its title is localized the same way.
DialogItem* DialogItem::AddChildItem(const BString& name) { return Append(name, std::make_unique<DialogItem>(m_Host)); }

DialogItem* DialogItem::Append(const BString& name, std::unique_ptr<DialogItem> child) {
  // Made only now, so that a leaf reports no children.
  if (!m_Children) m_Children = new DialogItemCollection();
  child->m_Name = name;
  return m_Children->AddItem(std::move(child));
}

}  // namespace Lumvik
