// Lumvik::DialogItem: one entry of a simple dialog's item tree (`DialogItem`
// element), and Lumvik::DialogItemCollection, the script-visible list of an
// item's children.
//
// An item has a name (given by its parent), a title (localized through the
// page host when read) and children in the order they were attached; the
// children collection is made with the first child and held by a counted
// reference, so a script or list generator may keep it. An item is held in
// shared ownership by its parent's children or its simple dialog; a script
// handed an item holds a share of it (shared_from_this), so a kept item stays
// readable whatever happens to the tree. UI thread.
#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "app/config/configured_object.h"
#include "app/pages/page_host.h"
#include "foundation/collections/simple_ptr_collection.h"

namespace Lumvik {

class DialogItem;

class DialogItemCollection final : public SimplePtrCollection<DialogItem> {};

inline void intrusive_ptr_add_ref(DialogItemCollection* collection) noexcept { IntrusiveAddRef(collection); }
// boost::intrusive_ptr releases only the pointers it holds, never null.
inline void intrusive_ptr_release(DialogItemCollection* collection) noexcept { IntrusiveReleaseNonNull(collection); }

class DialogItem final : public IConfiguredObject, public std::enable_shared_from_this<DialogItem> {
 public:
  static constexpr ConfiguredObjectKind kKind = ConfiguredObjectKind::DialogItem;

  explicit DialogItem(IPageHost& host) : m_Host(host) {}

  // Keeps DialogItem children, in the order received, named by `name`.
  void AttachConfiguredObject(std::int32_t kind, const BString& name,
                              std::unique_ptr<IConfiguredObject> object) override;
  // Reads the optional Title, then loads children.
  void Deserialize(IDeserializer& reader) override;

  // Attaches a new empty child item of that name and returns it.
  DialogItem* AddChildItem(const BString& name);

  bool GetHasChildren() const { return m_Children != nullptr; }
  const BString& GetName() const { return m_Name; }
  BString GetTitle() const { return m_Host.LocalizeText(m_Title); }
  // Null for a leaf.
  DialogItemCollection* GetChildren() const { return m_Children.get(); }

 private:
  DialogItem* Append(const BString& name, std::unique_ptr<DialogItem> child);

  IPageHost& m_Host;
  boost::intrusive_ptr<DialogItemCollection> m_Children;
  BString m_Name;
  BString m_Title;
};

}  // namespace Lumvik

template <>
struct calvane::ScriptType<Lumvik::DialogItem> : calvane::ScriptTypeSlot<Lumvik::DialogItem> {};
template <>
struct calvane::ScriptType<Lumvik::DialogItemCollection> : calvane::ScriptTypeSlot<Lumvik::DialogItemCollection> {};
