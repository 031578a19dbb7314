/*
 * Connects conversation entries to the store: a wrapped message answers with its own type name and
 * is deleted through the threader's database.
 */
#include "services/messaging/threads/threaded_message.h"

#include "services/messaging/threads/message_threader.h"

namespace Lumvik::database {

BString MessageTypeName(std::int32_t type) {
  switch (type) {
    case MessageType_Email: return BString(u"Email");
    case MessageType_SMS: return BString(u"SMS");
    case MessageType_MMS: return BString(u"MMS");
    default: return BString(u"Other");
  }
}

ThreadedMailMessage::ThreadedMailMessage(std::shared_ptr<MailMessage> message)
    : IThreadedMessage(BString(u"SMS"), message->GetTimeReceived(), message->GetSender(), message->GetReceiver(),
                       message->GetSubject()),
      m_Message(std::move(message)) {}

BString ThreadedMailMessage::GetMessageType() { return MessageTypeName(m_Message->GetMessageType()); }

void ThreadedMailMessage::Delete(MessageThreader& threader) { threader.GetMailDatabase().Delete(m_Message.get()); }

}  // namespace Lumvik::database
