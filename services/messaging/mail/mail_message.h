// MailMessage: one e-mail, SMS or MMS message of a messaging store, read
// lazily from the store and cached.
//
// Assign binds the object to an entry id and a store; the first accessor
// (or a forced LoadProperties) reads the message's properties and the last
// TO recipient's name. The body is read again on every GetBody and always
// comes out as plain text: from the MIME text when there is one, else the
// 8-bit plain body, else the HTML body converted to text. Store failures
// never throw: fields keep what they held and the message stays unloaded,
// so the next accessor tries again. Held in shared ownership by the query
// results and conversation entries that list it and by the scripts that keep
// it: a message its result has dropped (deleted or moved away in the store)
// keeps the values last read. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/string/bstring.h"
#include "platform/mapi/mapi.h"
#include "services/messaging/mail/message_id.h"
#include "services/time/time_value.h"

namespace Lumvik::database {

enum MessageType : std::int32_t {
  MessageType_Email = 0,
  MessageType_SMS = 1,
  MessageType_MMS = 2,
  MessageType_Other = 3,
};

class MailMessage : public std::enable_shared_from_this<MailMessage> {
 public:
  static constexpr std::uint32_t kHasMimeText = 0x08000000;
  static constexpr std::uint32_t kHasPlainBody = 0x10000000;
  static constexpr std::uint32_t kHasHtmlBody = 0x80000000;

  // Binds the message to `id` in `store` and forgets what was read, the
  // opened message included when the id is another one.
  void Assign(const MessageID& id, std::shared_ptr<mapi::MsgStore> store);
  // Reads the properties (at once when `force` or not yet loaded); whether they are loaded.
  bool LoadProperties(bool force);

  std::int32_t GetMessageType();
  BString GetSender();
  BString GetSenderAddress();  // double quotes backslash-escaped
  BString GetSubject();
  Services::Time GetTimeReceived();
  std::uint32_t GetSize();
  BString GetReceiver();
  BString GetBody();
  bool IsBodyPlainText();
  bool IsBodyHTML();
  bool GetUnread();
  // Writes the read flag to the store; the cached flag changes at the next forced load.
  void SetUnread(bool unread);
  // The id itself (not a copy).
  MessageID& GetID() { return m_ID; }
  const std::shared_ptr<mapi::MsgStore>& GetStore() const { return m_Store; }

  // The text between the last "<" and the last ">" after it; otherwise `text` unchanged.
  static BString GetRawAddress(const BString& text);
  // `text` with a backslash before every double quote.
  static BString EscapeQuotes(const BString& text);
  // The type of a message class (exact comparison).
  static std::int32_t TypeOfClass(std::u16string_view messageClass);

 private:
  void ReadRecipients(bool& complete, bool& noRecipients, bool& failed);
  // The property's bytes, or nothing when it cannot be read.
  bool ReadPropertyBytes(mapi::PropTag tag, std::string& bytes);
  void ReadMimeText(BString* receiver, BString* body);
  BString HtmlBodyToText(const std::string& html);

  bool m_Loaded = false;
  bool m_ReceiverFromMime = false;
  MessageID m_ID;
  std::uint32_t m_Status = 0;
  std::uint32_t m_Flags = 0;
  std::uint32_t m_Size = 0;
  BString m_Receiver;
  BString m_Sender;
  BString m_SenderAddress;
  BString m_Subject;
  BString m_MessageClass;
  Services::Time m_TimeReceived;
  std::shared_ptr<mapi::Message> m_Message;
  std::shared_ptr<mapi::MsgStore> m_Store;
};

// The code page an HTML body declares: the charset value after "charset"
// (when "content-type" occurs too), bounded by a quote, ";", ">", white space
// or the end; "utf-8" and "gb18030" give 65001, an unknown or invalid one 65001.
std::uint32_t SniffHtmlCodePage(const std::string& html);

}  // namespace Lumvik::database
