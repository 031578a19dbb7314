/*
 * Keeps each value together with its changed flag, which Assign sets and SetStoredValue clears;
 * PoomContact::WriteProps picks what to save by that flag.
 */
#include "services/contacts/contact_property.h"

#include <algorithm>

namespace Lumvik::services::contacts {

void ContactProperty::Assign(ContactValue value) {
  m_Value = std::move(value);
  m_Changed = true;
}

// The reference count is left alone, so holders of this object are unaffected though its id may
// change.
void ContactProperty::CopyFrom(const ContactProperty& other) {
  m_Property = other.m_Property;
  m_Changed = other.m_Changed;
  m_Value = other.m_Value;
}

void ContactProperty::SetStoredValue(ContactValue value) {
  m_Value = std::move(value);
  m_Changed = false;
}

ContactProperty* ContactPropertyPtrCollection::GetItem(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return m_Items[static_cast<std::size_t>(index)].get();
}

std::shared_ptr<ContactProperty> ContactPropertyPtrCollection::ShareItem(std::int32_t index) {
  ContactProperty* property = GetItem(index);
  if (!property) return nullptr;
  // The share gets a count of its own but owns one intrusive reference, which its deleter gives
  // back. Should creating the share throw, the deleter still runs and the count stays balanced.
  IntrusiveAddRef(property);
  return std::shared_ptr<ContactProperty>(property, [](ContactProperty* held) { IntrusiveRelease(held); });
}

void ContactPropertyCollection::ClearEmptyProperties() {
  std::erase_if(m_Items, [](const ContactPropertyPtr& property) { return property && property->IsEmpty(); });
}

// The pointers are borrowed and hold no reference.
std::vector<ContactProperty*> ContactPropertyCollection::Entries() const {
  std::vector<ContactProperty*> entries;
  entries.reserve(m_Items.size());
  for (const auto& property : m_Items) entries.push_back(property.get());
  return entries;
}

}  // namespace Lumvik::services::contacts
