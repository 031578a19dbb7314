// MailDatabase: one message store of the messaging system (a mail account's
// store by its display name, or the text messages' store "SMS"), as a
// database of MailMessage records.
//
// The constructor logs on and opens the store whose name matches without
// regard to case, or throws Lumvik::Exception. Select reads the store's
// receive folder (and its Sent Items when the condition asks) into a live
// MailQueryResult, testing every row as it is read; Insert sends a message,
// Delete removes one from the receive folder or Sent Items. The database
// registers a notification sink on the store that its results follow; a
// failed registration is silent (results then never change). After
// DeleteStore the database is closed and operations that need the store
// throw. Results hold the store and the sink themselves and may outlive the
// database. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "platform/mapi/mapi.h"
#include "services/database/query.h"
#include "services/messaging/mail/mail_message.h"
#include "services/messaging/mail/mail_store_advise_sink.h"

namespace Lumvik::database {

class MailQueryResult;
class MailSortBy;
class MailWhereCondition;

class MailDatabase : public IDatabase<MailMessage> {
 public:
  MailDatabase(BString storeName, boost::intrusive_ptr<Log::IScopedLog> log);
  ~MailDatabase() override;
  MailDatabase(const MailDatabase&) = delete;
  MailDatabase& operator=(const MailDatabase&) = delete;

  // `where` must be a MailWhereCondition and `sort` a MailSortBy (or null).
  QueryResultPtr<MailMessage> Select(IWhereCondition* where, ISortBy* sort) override;
  // Sends the message's body to its receiver: Success, or Unknown when sending failed.
  DatabaseOperationResult Insert(MailMessage* message) override;
  // Success, DoesNotExist when neither the receive folder nor Sent Items holds it, or Unknown.
  DatabaseOperationResult Delete(MailMessage* message) override;
  DatabaseOperationResult Update(MailMessage*) override { return InvalidOperation; }

  // The receive folder's unread count (0 when the folder cannot tell).
  std::int32_t GetUnreadMessageCount();
  bool CompareIDs(const MessageID& first, const MessageID& second);
  // Asks the messaging program to synchronise the account.
  void Synchronize();
  // Deletes the whole store from the phone (the messaging program is closed
  // first) and closes this database.
  void DeleteStore();

  const BString& GetName() const { return m_Name; }

 private:
  void OpenStore();
  void ReadMessagesFromFolder(mapi::Folder& folder, MailWhereCondition* where, MailSortBy* sort, bool receiveFolder,
                              MailQueryResult& result);
  void RequireStore(const char16_t* operation, int line) const;
  std::shared_ptr<mapi::Folder> OpenReceiveFolder(const char16_t* operation, int getLine, int openLine,
                                                  mapi::EntryId& id);
  std::shared_ptr<mapi::Folder> OpenStoreFolder(mapi::PropTag tag, const char16_t* operation, int getLine, int openLine,
                                                mapi::EntryId& id);
  void CloseSession();

  BString m_Name;
  MessageID m_StoreID;
  std::shared_ptr<mapi::Session> m_Session;
  std::shared_ptr<mapi::MsgStore> m_Store;
  std::shared_ptr<MailStoreAdviseSink> m_Sink;
  std::uint32_t m_Connection = 0;
  bool m_InitializedMapi = false;
  boost::intrusive_ptr<Log::IScopedLog> m_Log;
};

}  // namespace Lumvik::database
