// ContactProperty: one value of a contact (nothing, a number, a date, a
// text, a byte buffer or a flag) with a flag that says whether it was
// changed since it came from or went to the store. ContactPropertyCollection:
// several of them, handed to PoomContact::GetProps and SetProps.
//
// Properties are counted: a collection holds a reference to each property
// it lists, so a property stays alive while a collection (or a script)
// holds it. A property on the stack is never put into a collection. UI
// thread only; the counts are interlocked.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include <boost/date_time/gregorian/greg_date.hpp>
#include <boost/intrusive_ptr.hpp>

#include "foundation/collections/collection.h"
#include "foundation/string/bstring.h"
#include "services/contacts/contact_field_table.h"

namespace Lumvik::services::contacts {

struct Empty {
  bool operator==(const Empty&) const = default;
};

// A shared byte buffer (a picture) and its length.
struct ByteArray {
  std::shared_ptr<const std::uint8_t[]> data;
  std::uint32_t length = 0;
};

using ContactValue = std::variant<Empty, unsigned long, long, boost::gregorian::date, BString, ByteArray, bool>;

class ContactProperty : public IntrusiveCounted {
 public:
  explicit ContactProperty(ContactPropertyID id) : m_Property(id) {}

  ContactPropertyID GetID() const { return m_Property; }
  bool IsChanged() const { return m_Changed; }
  const ContactValue& GetValue() const { return m_Value; }
  bool IsEmpty() const { return std::holds_alternative<Empty>(m_Value); }
  template <class T>
  const T* Get() const {
    return std::get_if<T>(&m_Value);
  }

  // Each setter replaces the value and marks it changed.
  void SetText(BString value) { Assign(std::move(value)); }
  void SetUnsignedLong(unsigned long value) { Assign(value); }
  void SetDate(boost::gregorian::date value) { Assign(value); }
  void SetByteArray(ByteArray value) { Assign(std::move(value)); }
  void SetBool(bool value) { Assign(value); }

  // Copies id, changed flag and value.
  void CopyFrom(const ContactProperty& other);
  // The value as read from or written to the store (not changed).
  void SetStoredValue(ContactValue value);
  void SetChanged(bool changed) { m_Changed = changed; }

  friend void intrusive_ptr_add_ref(ContactProperty* property) noexcept { IntrusiveAddRef(property); }
  friend void intrusive_ptr_release(ContactProperty* property) noexcept { IntrusiveRelease(property); }

 private:
  void Assign(ContactValue value);

  bool m_Changed = false;
  ContactPropertyID m_Property;
  ContactValue m_Value;
};

using ContactPropertyPtr = boost::intrusive_ptr<ContactProperty>;

// The plain pointer collection of properties: entries in the order they
// were added, each holding a reference to its property.
class ContactPropertyPtrCollection : public ICollection<ContactProperty> {
 public:
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_Items.size()); }
  // Null outside the collection (and for a null entry).
  ContactProperty* GetItem(std::int32_t index) override;
  // The same, holding a reference to the property for as long as the share lives.
  std::shared_ptr<ContactProperty> ShareItem(std::int32_t index) override;
  // Appends the property (null is kept as a null entry) and holds a reference to it.
  void AddItem(ContactPropertyPtr property) { m_Items.push_back(std::move(property)); }

 protected:
  std::vector<ContactPropertyPtr> m_Items;
};

class ContactPropertyCollection : public ContactPropertyPtrCollection {
 public:
  void AddProperty(ContactPropertyPtr property) { AddItem(std::move(property)); }
  // Removes every property whose value is Empty; the rest keep their order.
  void ClearEmptyProperties();
  // The entries, in order (null entries included).
  std::vector<ContactProperty*> Entries() const;
};

}  // namespace Lumvik::services::contacts
