// MessageThreader: the SMS conversation with one phone number, newest first.
//
// It opens the store "SMS" and selects from its receive folder and Sent
// Items every message whose receiver is the number (or the name under which
// the contacts store files the person with that number) or whose sender
// address is the number, and follows the live result: messages the result
// inserts join the conversation at their time (messages without a time last,
// equal times in arrival order) with one items-inserted event; a message
// deleted from the store leaves it with one items-removed event. Moves out
// of the selected folders are not followed. A reset of the result is
// handled on a later Dispatcher turn, after the threader has let go of it.
//
// Counted like every collection; the threader shares its entries, and an
// entry kept after it left the conversation keeps its values (deleting it
// again finds no message in the store). UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "foundation/collections/collection.h"
#include "foundation/log/scoped_log.h"
#include "services/messaging/mail/mail_database.h"
#include "services/messaging/mail/mail_query_result.h"
#include "services/messaging/threads/threaded_message.h"

namespace Lumvik::database {

class MessageThreader : public ICollection<IThreadedMessage> {
 public:
  // Throws what opening the store "SMS" throws.
  MessageThreader(BString name, BString address, boost::intrusive_ptr<Log::IScopedLog> log);
  ~MessageThreader() override;
  MessageThreader(const MessageThreader&) = delete;
  MessageThreader& operator=(const MessageThreader&) = delete;

  std::int32_t GetCount() const override;
  // The entry at `index` in time order (0 is the newest); null outside the conversation.
  IThreadedMessage* GetItem(std::int32_t index) override;
  // The same, shared with the caller.
  std::shared_ptr<IThreadedMessage> ShareItem(std::int32_t index) override;
  // Deletes every message of the conversation from the store.
  virtual void DeleteThread();
  // Deletes the entry's message from the store (nothing for a plain copy).
  virtual void Delete(IThreadedMessage* entry);
  MailDatabase& GetMailDatabase() { return *m_Database; }
  // The live result the conversation follows.
  const boost::intrusive_ptr<MailQueryResult>& GetQueryResult() const { return m_Result; }

 private:
  struct Entries;

  void Populate();
  void Add(const std::shared_ptr<MailMessage>& message);
  void Connect();
  void Disconnect();
  void OnResultItemsInserted(std::int32_t first, std::int32_t count);
  void OnResultReset();
  void OnMessageDeleted(const MessageID& id);
  void Reset();

  BString m_Name;
  BString m_Address;
  std::unique_ptr<MailDatabase> m_Database;
  boost::intrusive_ptr<MailQueryResult> m_Result;
  std::unique_ptr<Entries> m_Entries;
  boost::intrusive_ptr<Log::IScopedLog> m_Log;
  std::int32_t m_DispatcherId = 0;
};

}  // namespace Lumvik::database
