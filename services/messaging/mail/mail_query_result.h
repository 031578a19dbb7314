// MailQueryResult: the messages a mail Select found, kept current with the
// store.
//
// It follows the store's notification sink: a message created in (or moved
// into) a selected folder waits for the 0.5-second arrival timer, is loaded
// (up to five attempts at once), then checked against the query's condition
// through the Dispatcher and inserted at its sort position with one
// items-inserted event; a deleted or moved-away message is removed (items
// removed), a changed one is re-read (items replaced), and a message moved
// between selected folders gets its new id in place. Each change also fires
// one of the four message events with the message's id. A condition that
// throws during the deferred check is logged and the message left out; a
// message already listed is never inserted twice.
//
// It holds its own session, the store and the sink, so it may outlive the
// database. Counted; UI thread only (the sink's events arrive there).
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/timer/timer.h"
#include "platform/mapi/mapi.h"
#include "services/database/query.h"
#include "services/messaging/mail/mail_message.h"
#include "services/messaging/mail/mail_store_advise_sink.h"
#include "services/messaging/mail/mail_where_condition.h"

namespace Lumvik::database {

class MailQueryResult : public IQueryResult<MailMessage> {
 public:
  // Throws Lumvik::Exception when the messaging system cannot be logged on to.
  explicit MailQueryResult(boost::intrusive_ptr<Log::IScopedLog> log);
  ~MailQueryResult() override;

  void AttachStore(std::shared_ptr<mapi::MsgStore> store, std::shared_ptr<MailStoreAdviseSink> sink);
  void AddSelectedFolder(std::span<const std::uint8_t> folderId);
  void SetWhere(std::shared_ptr<MailWhereCondition> where) { m_Where = std::move(where); }
  void SetSort(std::shared_ptr<MailSortBy> sort) { m_Sort = std::move(sort); }
  // Appends a matching message while Select fills the result (no event).
  void AppendMessage(std::shared_ptr<MailMessage> message) { m_Messages.push_back(std::move(message)); }
  // Checks the message on a later Dispatcher turn and inserts it when it matches.
  void QueueUndecidedMessage(std::shared_ptr<MailMessage> message);

  std::int32_t GetCount() const override { return static_cast<std::int32_t>(m_Messages.size()); }
  // The message at `index`, its properties loaded; null outside the list.
  MailMessage* GetItem(std::int32_t index) override;
  // The same, shared with the caller.
  std::shared_ptr<MailMessage> ShareItem(std::int32_t index) override;
  // Whether the session says both ids name one object.
  bool SameId(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) const;

  calvane::event<void(const MessageID&)> OnMessageCreated;
  calvane::event<void(const MessageID&)> OnMessageDeleted;
  calvane::event<void(const MessageID&)> OnMessageChanged;
  calvane::event<void(const MessageID&)> OnMessageMoved;

 private:
  static constexpr std::int32_t kArrivalInterval = 32768;  // 0.5 s in 16.16
  static constexpr std::uint32_t kLoadRetries = 4;

  static void CheckUndecidedMessage(const boost::intrusive_ptr<MailQueryResult>& result,
                                    const std::shared_ptr<MailMessage>& message);
  void InsertMessage(const std::shared_ptr<MailMessage>& message);
  void AddArrival(const MessageID& id);
  // The index of the first listed message with `id`, or -1.
  std::int32_t IndexOf(const MessageID& id) const;
  bool IsSelectedFolder(const MessageID& folder) const;
  void RemoveAt(std::int32_t index);
  void Log(std::int32_t level, const char16_t* text) const;

  void OnArrivalTimer(calvane::timer*, LuaObject);
  void OnObjectCreated(const MessageID& id, const MessageID& parent);
  void OnObjectDeleted(const MessageID& id);
  void OnObjectModified(const MessageID& id, const std::vector<mapi::PropTag>& tags);
  void OnObjectMoved(const MessageID& id, const MessageID& parent, const MessageID& oldId, const MessageID& oldParent);

  std::vector<std::shared_ptr<MailMessage>> m_Messages;
  std::deque<std::shared_ptr<MailMessage>> m_Arrivals;
  std::uint32_t m_Retries = 0;
  calvane::timer m_Timer{kArrivalInterval};
  std::shared_ptr<MailWhereCondition> m_Where;
  std::shared_ptr<MailSortBy> m_Sort;
  std::shared_ptr<mapi::Session> m_Session;
  std::shared_ptr<mapi::MsgStore> m_Store;
  std::shared_ptr<MailStoreAdviseSink> m_Sink;
  std::vector<MessageID> m_SelectedFolders;
  std::int32_t m_DispatcherId = 0;
  boost::intrusive_ptr<Log::IScopedLog> m_Log;
};

}  // namespace Lumvik::database
