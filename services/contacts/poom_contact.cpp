/*
 * Reads and writes a contact's properties through a cache that sits in front of the store item.
 * The single-value getters go through Read to GetProps, which answers from m_Cache and fetches
 * what is missing with one Fetch. The setters go through WriteOne to SetProps, which merges values
 * into m_Cache and calls WriteProps to send the changed entries and save the item. An entry stays
 * marked changed until the save succeeds, so a failed write is tried again by the next one. Detach
 * drops the cache and the item together.
 */
#include "services/contacts/poom_contact.h"

#include <algorithm>
#include <variant>

#include "foundation/log/scoped_log.h"
#include "platform/pim/restriction.h"
#include "services/contacts/poom_database.h"

namespace Lumvik::services::contacts {

namespace {

using wintypes::E_INVALIDARG;
using wintypes::E_OUTOFMEMORY;
using wintypes::Failed;
using wintypes::HRESULT;
using wintypes::S_OK;

// File times count steps of 100 nanoseconds: 86,400 seconds times 10,000,000.
constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;
constexpr int kEarliestWrittenYear = 1900;

const boost::gregorian::date kFileTimeEpoch(1601, 1, 1);

ContactValue DateOf(pim::FileTime time) {
  try {
    // The division drops the time of day: 1.5 days' worth of ticks gives 2 January 1601.
    return kFileTimeEpoch + boost::gregorian::days(static_cast<long>(time.ticks / kTicksPerDay));
  } catch (const std::out_of_range&) {
    return Empty{};
  }
}

// Midnight at the start of the day; years before 1900 are written as 1900.
std::optional<pim::FileTime> FileTimeOf(const boost::gregorian::date& date) {
  // Not-a-date and the infinities have no calendar day to convert.
  if (date.is_special()) return std::nullopt;
  const auto ymd = date.year_month_day();
  // 15 June 1850 is written as 15 June 1900.
  return pim::FileTimeOfDay(std::max<int>(ymd.year, kEarliestWrittenYear), ymd.month, ymd.day);
}

// The type named in the property id chooses the case, and the value must really hold that type; a
// mismatch or an unlisted type gives Empty rather than an error.
ContactValue ValueOf(const pim::PropValue& stored) {
  if (stored.notFound) return Empty{};
  switch (pim::TypeOf(stored.id)) {
    case pim::kText:
      if (const auto* text = std::get_if<std::u16string>(&stored.value)) {
        return BString(text->data(), static_cast<std::int32_t>(text->size()));
      }
      break;
    case pim::kFileTime:
      if (const auto* time = std::get_if<pim::FileTime>(&stored.value)) return DateOf(*time);
      break;
    case pim::kUInt32:
      if (const auto* number = std::get_if<std::uint32_t>(&stored.value)) return static_cast<unsigned long>(*number);
      break;
    case pim::kBool:
      if (const auto* flag = std::get_if<bool>(&stored.value)) return *flag;
      break;
    case pim::kRecordId:
      if (const auto* id = std::get_if<std::int32_t>(&stored.value)) return static_cast<long>(*id);
      break;
    default: break;
  }
  return Empty{};
}

void LogWriteFailure(HRESULT result) {
  Log::IScopedLog* log = PoomDatabase::GetLog();
  if (!log || !log->IsEnabled(3)) return;
  *log->CreateStream(3) << u"Setting props failed with hr = 0x"
                        << formatting::Format(u"%x", static_cast<std::uint32_t>(result)) << u"\n";
}

}  // namespace

PoomContact::PoomContact(std::shared_ptr<pim::IItem> item) : m_Item(std::move(item)) { PoomDatabase::Instance(); }

// Entries still marked changed are dropped here, not written.
PoomContact::~PoomContact() { Detach(); }

GetPropertyResult PoomContact::GetProps(const ContactPropertyCollection& properties) {
  const auto entries = properties.Entries();
  return GetProps(std::span<ContactProperty* const>(entries));
}

SetPropertyResult PoomContact::SetProps(const ContactPropertyCollection& properties) {
  const auto entries = properties.Entries();
  return SetProps(std::span<ContactProperty* const>(entries));
}

GetPropertyResult PoomContact::GetProps(std::span<ContactProperty* const> properties) {
  std::vector<ContactPropertyID> missing;
  std::vector<ContactProperty*> waiting;
  for (ContactProperty* property : properties) {
    if (!property) continue;
    const auto cached = m_Cache.find(property->GetID());
    if (cached != m_Cache.end()) {
      // The changed flag is copied too, so a value still waiting to be written is reported as
      // changed.
      property->CopyFrom(*cached->second);
      continue;
    }
    waiting.push_back(property);
    // A property listed twice is asked of the store once, while both entries stay in `waiting` and
    // are filled.
    if (std::find(missing.begin(), missing.end(), property->GetID()) == missing.end()) {
      missing.push_back(property->GetID());
    }
  }
  if (missing.empty()) return GetPropertySuccess;

  std::map<ContactPropertyID, ContactValue> values;
  // On failure the properties found in the cache are already filled, the waiting ones are
  // untouched and nothing new is cached.
  if (Failed(Fetch(missing, values))) return GetPropertyFailed;
  for (ContactProperty* property : waiting) {
    const ContactPropertyID id = property->GetID();
    // Fetch puts an entry in `values` for each id it was asked for, so a field the store lacks
    // arrives as Empty. That Empty is cached as well, and the store is not asked for the field
    // again.
    property->SetStoredValue(values[id]);
    if (id == Picture || m_Cache.contains(id)) continue;  // the picture is read every time
    auto entry = std::make_unique<ContactProperty>(id);
    entry->SetStoredValue(values[id]);
    m_Cache.emplace(id, std::move(entry));
  }
  return GetPropertySuccess;
}

// A property of an id without a row is never merged: the store has no field
// for it, so the call fails, while the others are written.
SetPropertyResult PoomContact::SetProps(std::span<ContactProperty* const> properties) {
  bool unknownField = false;
  for (ContactProperty* property : properties) {
    // Properties ahead of the null entry are already merged and marked changed; they go out with
    // the next write.
    if (!property) return SetPropertyNullEntry;
    if (!HasContactField(property->GetID())) {
      unknownField = true;
      continue;
    }
    auto& entry = m_Cache[property->GetID()];
    if (!entry) entry = std::make_unique<ContactProperty>(property->GetID());
    entry->CopyFrom(*property);
    // CopyFrom brought the caller's flag along, which is false for a value that came from the
    // store. Without this line WriteProps would skip it.
    entry->SetChanged(true);
  }
  // WriteProps stands on the left of || so that it runs even when an unknown field has already
  // decided the result.
  return Failed(WriteProps()) || unknownField ? SetPropertyWriteFailed : SetPropertySuccess;
}

// `storeIds` and `asked` grow in step, so answer i belongs to asked[i] even when some ids were
// left out. An id left out, or one past the end of a short answer, keeps the Empty set at the
// start.
HRESULT PoomContact::Fetch(std::span<const ContactPropertyID> ids, std::map<ContactPropertyID, ContactValue>& values) {
  if (!m_Item) return pim::E_UNEXPECTED;
  std::vector<pim::PropId> storeIds;
  std::vector<ContactPropertyID> asked;
  for (ContactPropertyID id : ids) {
    values[id] = Empty{};
    const std::uint32_t storeId = GetContactField(id).propertyId;
    if (storeId == 0) continue;  // a named property the store could not create
    storeIds.push_back(storeId);
    asked.push_back(id);
  }
  if (storeIds.empty()) return S_OK;
  std::vector<pim::PropValue> stored;
  const HRESULT result = m_Item->GetProps(storeIds, stored);
  if (Failed(result)) return result;
  for (std::size_t i = 0; i < asked.size() && i < stored.size(); ++i) {
    if (pim::TypeOf(storeIds[i]) == pim::kStream) {
      ByteArray bytes;
      // A stream that cannot be read, or is empty, leaves the property Empty without failing the
      // other properties.
      if (!Failed(ReadStream(storeIds[i], bytes))) values[asked[i]] = std::move(bytes);
    } else {
      values[asked[i]] = ValueOf(stored[i]);
    }
  }
  return result;
}

HRESULT PoomContact::ReadStream(pim::PropId id, ByteArray& bytes) {
  std::shared_ptr<pim::IStream> stream;
  if (!m_Item || Failed(m_Item->OpenProperty(id, pim::StreamMode::Read, stream))) return E_INVALIDARG;
  std::uint64_t size = 0;
  // Seeking to the end yields the size, and seeking back is needed or the read would start there.
  // The upper limit exists because Read and ByteArray::length use 32 bits.
  if (Failed(stream->Seek(0, pim::SeekOrigin::End, &size)) || size == 0 || size > UINT32_MAX ||
      Failed(stream->Seek(0, pim::SeekOrigin::Begin, nullptr))) {
    return pim::E_UNEXPECTED;
  }
  std::shared_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]());
  if (!buffer) return E_OUTOFMEMORY;
  std::uint32_t read = 0;
  const HRESULT result = stream->Read(buffer.get(), static_cast<std::uint32_t>(size), &read);
  if (Failed(result)) return result;
  // The length is what Read reported, which may be less than the buffer's size.
  bytes = ByteArray{std::move(buffer), read};
  return result;
}

HRESULT PoomContact::WriteStream(pim::IItem& item, pim::PropId id, const ByteArray& bytes) {
  std::shared_ptr<pim::IStream> stream;
  if (Failed(item.OpenProperty(id, pim::StreamMode::Write, stream))) return E_INVALIDARG;
  // Without emptying the stream first, 5 new bytes over 9 old ones would leave 4 old bytes behind.
  if (const HRESULT emptied = stream->SetSize(0); Failed(emptied)) return emptied;
  const HRESULT result = stream->Write(bytes.data.get(), bytes.length, nullptr);
  return Failed(result) ? result : stream->Commit();
}

// Writes to `item` if one is given, otherwise to the contact's own item. Each changed entry
// becomes one record, the records go to the store in a single call, and Save follows.
HRESULT PoomContact::WriteProps(std::shared_ptr<pim::IItem> item) {
  std::shared_ptr<pim::IItem> target = item ? std::move(item) : m_Item;
  if (!target) return E_INVALIDARG;
  std::vector<ContactProperty*> changed;
  for (const auto& [id, property] : m_Cache) {
    if (property->IsChanged()) changed.push_back(property.get());
  }
  if (changed.empty()) return S_OK;

  std::vector<pim::PropValue> records;
  records.reserve(changed.size());
  for (ContactProperty* property : changed) {
    pim::PropValue record{GetContactField(property->GetID()).propertyId, false, {}};
    HRESULT result = S_OK;
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Empty>) {
            result = pim::E_UNEXPECTED;
          } else if constexpr (std::is_same_v<T, unsigned long>) {
            record.value = static_cast<std::uint32_t>(value);
          } else if constexpr (std::is_same_v<T, long>) {
            record.value = static_cast<std::int32_t>(value);
          } else if constexpr (std::is_same_v<T, boost::gregorian::date>) {
            const auto time = FileTimeOf(value);
            if (time)
              record.value = *time;
            else
              result = pim::E_UNEXPECTED;
          } else if constexpr (std::is_same_v<T, BString>) {
            record.value = std::u16string(value.view());
          } else if constexpr (std::is_same_v<T, ByteArray>) {
            // The bytes go into the stream at once, ahead of the other records. The record is
            // still added, with its id alone.
            result = WriteStream(*target, record.id, value);  // the record carries no value
          } else {
            record.value = value;
          }
        },
        property->GetValue());
    // One entry that cannot be converted ends the call before any record is sent, and all entries
    // stay marked changed.
    if (Failed(result)) return result;
    records.push_back(std::move(record));
  }

  HRESULT result = target->SetProps(records);
  if (Failed(result)) {
    LogWriteFailure(result);
    return result;
  }
  result = target->Save();
  if (Failed(result)) return result;
  // Clearing the flags any earlier would lose the changes if SetProps or Save failed.
  for (ContactProperty* property : changed) property->SetChanged(false);
  // A contact without an item takes over the one it was just written to, so later reads and writes
  // go there.
  if (!m_Item) m_Item = std::move(target);
  return result;
}

ContactProperty PoomContact::Read(ContactPropertyID id) {
  ContactProperty property(id);
  ContactProperty* one[] = {&property};
  // The result is not passed on: after a failed read the property is still Empty, and callers see
  // it as having no value. The property may live on the stack because a span takes no reference.
  GetProps(std::span<ContactProperty* const>(one));
  return property;
}

void PoomContact::WriteOne(ContactProperty& property) {
  ContactProperty* one[] = {&property};
  SetProps(std::span<ContactProperty* const>(one));
}

calvane::optional<BString> PoomContact::GetText(ContactPropertyID id) {
  const ContactProperty property = Read(id);
  // Get returns null for Empty and for a value of another kind, so both come back as no text.
  if (const BString* text = property.Get<BString>()) return *text;
  return {};
}

calvane::optional<boost::gregorian::date> PoomContact::GetDate(ContactPropertyID id) {
  const ContactProperty property = Read(id);
  if (const auto* date = property.Get<boost::gregorian::date>()) return *date;
  return {};
}

void PoomContact::SetText(ContactPropertyID id, BString value) {
  ContactProperty property(id);
  property.SetText(std::move(value));
  WriteOne(property);
}

void PoomContact::SetDate(ContactPropertyID id, boost::gregorian::date value) {
  ContactProperty property(id);
  property.SetDate(value);
  WriteOne(property);
}

void PoomContact::SetDefaultContactMethod(ContactPropertyID id) {
  if (std::find(kContactMethods.begin(), kContactMethods.end(), id) == kContactMethods.end()) return;
  ContactProperty property(DefaultContactMethodID);
  // The store's id is written, not the enum value: EmailAddress1 is saved as 0x0090001F.
  // GetDefaultContactMethodID turns it back with FindContactProperty.
  property.SetUnsignedLong(GetContactField(id).propertyId);
  WriteOne(property);
}

bool PoomContact::IsQorFavoriteScript() {
  // A value of another kind fails as every getter of the wrong kind does.
  const ContactProperty property = Read(QorFavorite);
  // The Empty test comes first because std::get throws std::bad_variant_access when the value is
  // no bool; a contact without the field is simply no favorite.
  return !property.IsEmpty() && std::get<bool>(property.GetValue());
}

void PoomContact::SetQorFavorite(bool value) {
  ContactProperty property(QorFavorite);
  property.SetBool(value);
  WriteOne(property);
}

BString PoomContact::GetIDForLua() {
  // -1 stands for a contact without an item, one whose id cannot be read and one whose id is 0.
  long oid = -1;
  pim::Oid stored = 0;
  if (m_Item && !Failed(m_Item->GetOid(stored)) && stored != 0) oid = static_cast<long>(stored);
  BString text;
  text.format(u"%ld", oid);
  return text;
}

void PoomContact::ShowDetails() {
  if (m_Item) m_Item->Display(PoomDatabase::GetOwnerWindow());
}

void PoomContact::EditDetails() {
  if (m_Item) m_Item->Edit(PoomDatabase::GetOwnerWindow());
}

HRESULT PoomContact::Delete() {
  if (!m_Item) return E_INVALIDARG;
  const HRESULT result = m_Item->Delete();
  // Only a successful delete lets go of the item; after a failure the contact stays usable. Once
  // detached, reads find no item and give Empty.
  if (!Failed(result)) Detach();
  return result;
}

void PoomContact::Detach() {
  // The cached values belong to the item. If they stayed, GetProps would go on answering from them
  // after the item is gone.
  m_Cache.clear();
  m_Item.reset();
}

}  // namespace Lumvik::services::contacts
