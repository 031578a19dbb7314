// PoomQueryResult: the contacts a Select found, over one live item
// collection of the store. It reports at most 15 contacts, creates each one
// when it is first asked for and shares it until the store's count changes
// (a contact handed out keeps its values after the result lets it go):
// a created, deleted or changed contact that changes the collection's count
// refreshes the result and fires CollectionReset; other changes leave it as
// it is. QueryOutDated is never fired. UI thread only; counted.
#pragma once

#include <memory>
#include <vector>

#include "platform/pim/pim.h"
#include "services/contacts/poom_contact.h"
#include "services/database/query.h"

namespace Lumvik::services::contacts {

class PoomDatabase;

// A result follows the events of the database while that lives; a result a
// script keeps past the database's release at process exit leaves it alone.
class PoomQueryResult : public database::IQueryResult<PoomContact> {
 public:
  static constexpr std::int32_t kLimit = 15;

  PoomQueryResult();
  ~PoomQueryResult() override;

  // GetTotalCount, capped at the limit.
  std::int32_t GetCount() const override;
  // The contact at a 0-based index, held by the result; null outside
  // GetCount. Throws Lumvik::Exception when the store cannot give it.
  PoomContact* GetItem(std::int32_t index) override;
  // The same, shared with the caller.
  std::shared_ptr<PoomContact> ShareItem(std::int32_t index) override;
  // The store collection's own count; 0 without one or when that fails.
  virtual std::int32_t GetTotalCount() const;

  // Takes the store collection (Select) and sizes the contacts for it.
  void SetItems(std::shared_ptr<pim::IItemCollection> items);

 private:
  void Refresh();
  void OnStoreChanged();
  void OnContactChanged(PoomContact*) { OnStoreChanged(); }
  void OnContactDeleted(std::uint32_t) { OnStoreChanged(); }

  PoomDatabase& m_Database;
  std::shared_ptr<bool> m_DatabaseAlive;  // the database's life token
  std::shared_ptr<pim::IItemCollection> m_Items;
  std::vector<std::shared_ptr<PoomContact>> m_Contacts;
  std::int32_t m_LastTotal = 0;
};

}  // namespace Lumvik::services::contacts
