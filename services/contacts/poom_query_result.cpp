/*
 * Serves a store collection by index and keeps its contacts in step with the database's events.
 * SetItems must come before ShareItem, which throws without a collection; each slot in m_Contacts
 * is then filled on first request. Store events all lead to OnStoreChanged, which empties the
 * slots only when the total has moved.
 */
#include "services/contacts/poom_query_result.h"

#include <algorithm>

#include "services/contacts/poom_database.h"
#include "services/database/exception.h"

namespace Lumvik::services::contacts {

namespace {
const char16_t kGetItem[] = u"Lumvik::services::contacts::PoomQueryResult::GetItem";
}

PoomQueryResult::PoomQueryResult() : m_Database(PoomDatabase::Instance()), m_DatabaseAlive(m_Database.GetLifeToken()) {
  PoomDatabase& database = m_Database;
  database.OnContactCreated.ConnectMember(this, &PoomQueryResult::OnContactChanged);
  database.OnContactDeleted.ConnectMember(this, &PoomQueryResult::OnContactDeleted);
  database.OnContactChanged.ConnectMember(this, &PoomQueryResult::OnContactChanged);
}

PoomQueryResult::~PoomQueryResult() {
  // The token is checked before the reference is touched, because m_Database dangles once the
  // database has been destroyed.
  if (!*m_DatabaseAlive) return;
  PoomDatabase& database = m_Database;
  database.OnContactCreated.DisconnectMember(this, &PoomQueryResult::OnContactChanged);
  database.OnContactDeleted.DisconnectMember(this, &PoomQueryResult::OnContactDeleted);
  database.OnContactChanged.DisconnectMember(this, &PoomQueryResult::OnContactChanged);
}

std::int32_t PoomQueryResult::GetTotalCount() const {
  std::int32_t count = 0;
  if (!m_Items || wintypes::Failed(m_Items->GetCount(count))) return 0;
  return count;
}

std::int32_t PoomQueryResult::GetCount() const { return std::min(GetTotalCount(), kLimit); }

// The slot owns the contact, so the raw pointer is good only until a refresh, unless the caller
// takes a share.
PoomContact* PoomQueryResult::GetItem(std::int32_t index) { return ShareItem(index).get(); }

std::shared_ptr<PoomContact> PoomQueryResult::ShareItem(std::int32_t index) {
  if (!m_Items) throw Exception(BString(u"Item collection not initialized."), BString(kGetItem), 62);
  if (index < 0 || static_cast<std::size_t>(index) >= m_Contacts.size()) return nullptr;
  auto& slot = m_Contacts[static_cast<std::size_t>(index)];
  if (slot) return slot;
  std::shared_ptr<pim::IItem> item;
  // The store counts from 1, so index 0 asks for Item(1). A failure throws with the slot still
  // empty, and the next call tries again.
  const wintypes::HRESULT result = m_Items->Item(index + 1, item);
  if (wintypes::Failed(result)) throw Exception(result, BString(kGetItem), 68);
  slot = std::make_shared<PoomContact>(std::move(item));
  return slot;
}

void PoomQueryResult::SetItems(std::shared_ptr<pim::IItemCollection> items) {
  m_Items = std::move(items);
  Refresh();
}

void PoomQueryResult::Refresh() {
  m_LastTotal = GetTotalCount();
  // Cleared first, since resize alone would keep old contacts in their slots. A total of 20 gives
  // 15 empty slots.
  m_Contacts.clear();
  m_Contacts.resize(static_cast<std::size_t>(std::min(m_LastTotal, kLimit)));
}

void PoomQueryResult::OnStoreChanged() {
  const std::int32_t previous = m_LastTotal;
  m_LastTotal = GetTotalCount();
  // Compares uncapped totals: going from 20 to 21 resets the result although GetCount stays 15.
  if (m_LastTotal == previous) return;
  Refresh();
  CollectionReset.Invoke();
}

}  // namespace Lumvik::services::contacts
