// IThreadedMessage: one entry of an SMS conversation (kind, time, sender,
// receiver, text), and ThreadedMailMessage, the entry that wraps a store
// message and answers from it.
//
// IThreadedMessage is a value: list generators copy entries by value for
// their grouping function, and a copy is always a plain IThreadedMessage
// holding the values of the moment its source was made, reporting the type
// "SMS" and an empty id, and deleting nothing. The threader holds its
// entries in shared ownership, so whoever receives one may keep a share
// (shared_from_this) that outlives the entry's removal from the
// conversation. A ThreadedMailMessage shares its MailMessage, so it stays
// valid when the query result drops the message. UI thread only.
#pragma once

#include <memory>

#include "foundation/string/bstring.h"
#include "services/messaging/mail/mail_message.h"
#include "services/messaging/mail/message_id.h"
#include "services/time/time_value.h"

namespace Lumvik::database {

class MessageThreader;

class IThreadedMessage : public std::enable_shared_from_this<IThreadedMessage> {
 public:
  IThreadedMessage(BString messageType, Services::Time receivedTime, BString sender, BString receiver, BString body)
      : m_MessageType(std::move(messageType)),
        m_ReceivedTime(receivedTime),
        m_Sender(std::move(sender)),
        m_Receiver(std::move(receiver)),
        m_Body(std::move(body)) {}
  // Copies the five values only: the copy has no id.
  IThreadedMessage(const IThreadedMessage& other)
      : IThreadedMessage(other.m_MessageType, other.m_ReceivedTime, other.m_Sender, other.m_Receiver, other.m_Body) {}
  IThreadedMessage& operator=(const IThreadedMessage&) = delete;
  virtual ~IThreadedMessage() = default;

  virtual BString GetMessageType() { return m_MessageType; }
  virtual Services::Time GetReceivedTime() { return m_ReceivedTime; }
  virtual BString GetSender() { return m_Sender; }
  virtual BString GetReceiver() { return m_Receiver; }
  virtual BString GetMessageBody() { return m_Body; }
  // Deletes the message from the threader's store; a plain entry has none.
  virtual void Delete(MessageThreader&) {}
  virtual MessageID& GetMessageID() { return m_NoID; }

 private:
  BString m_MessageType;
  Services::Time m_ReceivedTime;
  BString m_Sender;
  BString m_Receiver;
  BString m_Body;
  MessageID m_NoID;
};

class ThreadedMailMessage : public IThreadedMessage {
 public:
  explicit ThreadedMailMessage(std::shared_ptr<MailMessage> message);

  BString GetMessageType() override;
  Services::Time GetReceivedTime() override { return m_Message->GetTimeReceived(); }
  BString GetSender() override { return m_Message->GetSender(); }
  BString GetReceiver() override { return m_Message->GetReceiver(); }
  BString GetMessageBody() override { return m_Message->GetSubject(); }
  void Delete(MessageThreader& threader) override;
  MessageID& GetMessageID() override { return m_Message->GetID(); }

 private:
  std::shared_ptr<MailMessage> m_Message;
};

// "Email", "SMS", "MMS" or "Other" for a MessageType value.
BString MessageTypeName(std::int32_t type);

}  // namespace Lumvik::database
