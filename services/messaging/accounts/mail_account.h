// MailAccount and MailAccountDatabase: the phone's mail accounts, one per
// message store that holds mail.
//
// Every Select logs on to the messaging system, reads the store table and
// logs off again; the result is a snapshot that never changes and never
// fires an event. The text messages' store "SMS" is never listed; the
// desktop synchronisation store "ActiveSync" only while the synchronisation
// engine has its mail provider enabled for some partner (both store names
// are compared exactly, registry key names without regard to case). A failed
// messaging call throws Lumvik::Exception with the list left empty. A result
// (a SimplePtrQueryResult) holds its own copies of the accounts, shared, so a
// kept account outlives the result and later listings. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/string/bstring.h"
#include "platform/registry/registry.h"
#include "services/database/query.h"

namespace Lumvik::database {

class MailAccount : public std::enable_shared_from_this<MailAccount> {
 public:
  MailAccount(BString accountName, BString transportProvider)
      : m_AccountName(std::move(accountName)), m_TransportProvider(std::move(transportProvider)) {}
  virtual ~MailAccount() = default;
  MailAccount(const MailAccount&) = default;
  MailAccount& operator=(const MailAccount&) = default;

  BString GetAccountName() const { return m_AccountName; }
  // Nothing counts a store's messages when the list is made: always -1.
  std::int32_t GetUnreadMessages() const { return m_UnreadMessages; }

 private:
  BString m_AccountName;
  std::int32_t m_UnreadMessages = -1;
  BString m_TransportProvider;  // kept for the log
};

class MailAccountDatabase : public IDatabase<MailAccount> {
 public:
  explicit MailAccountDatabase(boost::intrusive_ptr<Log::IScopedLog> log) : m_Log(std::move(log)) {}

  // Ignores `where` and `sort`: every account, in the platform's store order.
  QueryResultPtr<MailAccount> Select(IWhereCondition* where, ISortBy* sort) override;
  DatabaseOperationResult Insert(MailAccount*) override { return InvalidOperation; }
  DatabaseOperationResult Delete(MailAccount*) override { return InvalidOperation; }
  DatabaseOperationResult Update(MailAccount*) override { return InvalidOperation; }

  // Rebuilds the account list from the store table.
  void PopulateAccounts();

 private:
  void Log(std::int32_t level, const BString& text) const;
  void ReadStoreTable();

  boost::intrusive_ptr<Log::IScopedLog> m_Log;
  std::vector<MailAccount> m_Accounts;
};

// The names of the direct subkeys of `root`\`path`, in enumeration order;
// nothing when the key cannot be opened.
std::vector<BString> EnumerateSubkeyNames(winreg::HKEY root, const BString& path);

// Whether the synchronisation engine has its mail provider enabled for some partner.
bool IsActiveSyncMailEnabled();

}  // namespace Lumvik::database
