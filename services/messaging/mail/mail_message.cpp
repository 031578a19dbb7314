/*
 * Fetches one message's properties, recipients and body from a messaging store on demand and turns
 * them into cached values and plain text. Assign only binds an id and a store; the accessors go
 * through LoadProperties, which opens the message, reads a fixed list of properties and then walks
 * the recipient table. The status bits read there decide which body property GetBody streams and
 * whether the receiver is taken from the MIME text. An HTML body is first decoded with the code
 * page it declares, then converted to text.
 */
#include "services/messaging/mail/mail_message.h"

#include <algorithm>
#include <array>

#include "foundation/log/debug_printf.h"
#include "platform/codepage/code_pages.h"
#include "platform/text/utf.h"
#include "services/messaging/html/html_to_text_converter.h"
#include "services/messaging/mime/charset.h"
#include "services/messaging/mime/message_body_extractor.h"

namespace Lumvik::database {

namespace {

using mapi::PropTag;
using mapi::PropValue;
using wintypes::Failed;

// The order matters: LoadProperties matches the returned values by position, and both its switch
// and IsRequiredPosition use these indexes. A tag added or moved here needs the same change in
// both.
constexpr std::array<PropTag, 9> kMessageTags{
    mapi::PR_ENTRYID,         mapi::PR_SENDER_NAME_W,         mapi::PR_SENDER_EMAIL_ADDRESS_W,
    mapi::PR_SUBJECT_W,       mapi::PR_MESSAGE_DELIVERY_TIME, mapi::PR_CONTENT_LENGTH,
    mapi::PR_MESSAGE_CLASS_W, mapi::PR_MESSAGE_FLAGS,         mapi::PR_MSG_STATUS};

// An error at one of these positions leaves the message unloaded.
bool IsRequiredPosition(std::size_t position) {
  return position == 0 || position == 2 || position == 4 || position == 5 || position == 6;
}

BString ToBString(std::u16string_view text) { return BString(text.data(), static_cast<std::int32_t>(text.size())); }

bool IsCharsetEnd(char c) {
  return c == '"' || c == '\'' || c == ';' || c == '>' || c == ' ' || c == '\t' || c == '\v' || c == '\f' ||
         c == '\r' || c == '\n';
}

}  // namespace

// Only the numbers and state flags are reset; the cached texts stay until a later load overwrites
// them. With m_Flags at 0 the message counts as unread until its flags have been read.
void MailMessage::Assign(const MessageID& id, std::shared_ptr<mapi::MsgStore> store) {
  // A caller may pass the reference from GetID, so m_ID is not initialised from its own bytes.
  if (&id != &m_ID) {
    const bool sameId = std::ranges::equal(id.Bytes(), m_ID.Bytes());
    if (!sameId || store != m_Store) m_Message.reset();  // never read another message's object
    if (!sameId) m_ID.Init(id.Bytes());
  }
  m_Store = std::move(store);
  m_Loaded = false;
  m_ReceiverFromMime = false;
  m_Status = 0;
  m_Flags = 0;
  m_Size = 0;
}

// Clearing m_Loaded before any store call means that a forced reload that fails leaves the message
// unloaded, even if an earlier load had succeeded. The opened message object is kept and reused by
// later loads, body reads and SetUnread.
bool MailMessage::LoadProperties(bool force) {
  if (!force && m_Loaded) return true;
  m_Loaded = false;
  if (!m_Store) return false;
  if (!m_Message && (Failed(m_Store->OpenEntry(m_ID.Bytes(), m_Message)) || !m_Message)) return false;

  std::vector<PropValue> values;
  const wintypes::HRESULT read = m_Message->GetProps(kMessageTags, values);
  bool complete = true;
  bool noRecipients = read == mapi::MAPI_E_NO_RECIPIENTS;
  bool failed = Failed(read) && !noRecipients;
  bool tableEnded = false;
  if (!Failed(read)) {
    for (std::size_t i = 0; i < values.size() && i < kMessageTags.size(); ++i) {
      const PropValue& value = values[i];
      // An error value never overwrites a field. For example, an error for the subject (position
      // 3) keeps the old subject and the load can still succeed, while one for the message class
      // (position 6) makes the load incomplete.
      if (value.IsError()) {
        if (IsRequiredPosition(i)) complete = false;
        continue;
      }
      if (value.tag != kMessageTags[i]) continue;
      switch (i) {
        case 1: m_Sender = ToBString(value.text); break;
        // The address is escaped once here, so the cached value already carries the backslashes
        // and must not be escaped again.
        case 2: m_SenderAddress = EscapeQuotes(ToBString(value.text)); break;
        case 3: m_Subject = ToBString(value.text); break;
        case 4: m_TimeReceived = Services::Time::FromFileTime(winlocale::MakeFileTime(value.time)); break;
        case 5: m_Size = value.number; break;
        case 6: m_MessageClass = ToBString(value.text); break;
        case 7: m_Flags = value.number; break;
        case 8: m_Status = value.number; break;
        default: break;
      }
    }
    ReadRecipients(tableEnded, noRecipients, failed);
  }
  // A message counts as loaded only if the required values arrived and the recipients were
  // settled, either by reaching the end of the table or by the store saying there are none.
  m_Loaded = complete && !failed && (tableEnded || noRecipients);
  return m_Loaded;
}

// Each way out sets exactly one of the three flags, so the caller can tell a finished table from a
// message without recipients and from a failure. A failure halfway keeps a receiver already taken
// from an earlier row.
void MailMessage::ReadRecipients(bool& tableEnded, bool& noRecipients, bool& failed) {
  std::shared_ptr<mapi::Table> table;
  const wintypes::HRESULT opened = m_Message->GetRecipientTable(table);
  if (opened == mapi::MAPI_E_NO_RECIPIENTS) {
    noRecipients = true;
    return;
  }
  if (Failed(opened) || !table) {
    failed = true;
    return;
  }
  std::vector<mapi::Row> rows;
  for (;;) {
    if (Failed(table->QueryRows(1, rows))) {
      failed = true;
      return;
    }
    if (rows.empty()) break;
    const mapi::Row& row = rows.front();
    const auto type = std::ranges::find(row, mapi::PR_RECIPIENT_TYPE, &PropValue::tag);
    const auto name = std::ranges::find(row, mapi::PR_DISPLAY_NAME_W, &PropValue::tag);
    // Each TO row overwrites the one before, so TO rows named A and then B leave B as the
    // receiver. Rows of another type or without a name are passed over.
    if (type != row.end() && type->number == mapi::MAPI_TO && name != row.end()) m_Receiver = ToBString(name->text);
  }
  tableEnded = true;
}

// Because the match is exact, a class that has never been read is empty and gives
// MessageType_Other.
std::int32_t MailMessage::TypeOfClass(std::u16string_view messageClass) {
  if (messageClass == u"IPM.SMStext" || messageClass == u"IPM.SMStext.SIM") return MessageType_SMS;
  if (messageClass == u"IPM.MMS") return MessageType_MMS;
  if (messageClass == u"IPM.Note") return MessageType_Email;
  return MessageType_Other;
}

std::int32_t MailMessage::GetMessageType() {
  LoadProperties(false);
  return TypeOfClass(m_MessageClass.view());
}

BString MailMessage::GetSender() {
  LoadProperties(false);
  return m_Sender;
}

BString MailMessage::GetSenderAddress() {
  LoadProperties(false);
  return m_SenderAddress;
}

BString MailMessage::GetSubject() {
  LoadProperties(false);
  return m_Subject;
}

Services::Time MailMessage::GetTimeReceived() {
  LoadProperties(false);
  return m_TimeReceived;
}

std::uint32_t MailMessage::GetSize() {
  LoadProperties(false);
  return m_Size;
}

// MIME text counts as plain text here too, whatever the MIME parts contain.
bool MailMessage::IsBodyPlainText() {
  LoadProperties(false);
  return (m_Status & (kHasMimeText | kHasPlainBody)) != 0;
}

bool MailMessage::IsBodyHTML() {
  LoadProperties(false);
  return (m_Status & kHasHtmlBody) != 0;
}

bool MailMessage::GetUnread() {
  LoadProperties(false);
  return (m_Flags & mapi::MSGFLAG_READ) == 0;
}

BString MailMessage::GetReceiver() {
  LoadProperties(false);
  if ((m_Status & kHasMimeText) && !m_ReceiverFromMime) {
    // Set before reading, so a MIME text that cannot be read is not streamed again on every call;
    // the name from the recipient table then stays.
    m_ReceiverFromMime = true;
    ReadMimeText(&m_Receiver, nullptr);
  }
  return m_Receiver;
}

// The buffer is sized from Stat and then cut to the count really read. On false it may already
// have been resized, so callers use the bytes only on true.
bool MailMessage::ReadPropertyBytes(PropTag tag, std::string& bytes) {
  if (!m_Message) return false;
  std::shared_ptr<mapi::Stream> stream;
  std::uint64_t size = 0;
  if (Failed(m_Message->OpenProperty(tag, stream)) || !stream || Failed(stream->Stat(size))) return false;
  bytes.resize(static_cast<std::uint32_t>(size));
  std::uint32_t read = 0;
  if (Failed(stream->Read(reinterpret_cast<std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                          read))) {
    return false;
  }
  bytes.resize(read);
  return true;
}

void MailMessage::ReadMimeText(BString* receiver, BString* body) {
  std::string bytes;
  if (!ReadPropertyBytes(mapi::PR_CE_MIME_TEXT, bytes)) return;
  messaging::MessageBodyExtractor extractor(receiver, body);
  extractor.Feed(bytes.data(), bytes.size());
}

BString MailMessage::GetBody() {
  LoadProperties(false);
  BString body;
  std::string bytes;
  if (m_Status & kHasMimeText) {
    // One pass over the MIME text can deliver both parts, so GetBody also fills the receiver if
    // GetReceiver has not done so yet, and a later GetReceiver need not read the stream.
    ReadMimeText(m_ReceiverFromMime ? nullptr : &m_Receiver, &body);
    m_ReceiverFromMime = true;
  } else if (m_Status & kHasPlainBody) {
    if (ReadPropertyBytes(mapi::PR_BODY_A, bytes)) {
      // Cuts at the first NUL. Without one, find returns npos, the largest size, and min keeps the
      // full length; the four bytes H, i, NUL, x become "Hi".
      bytes.resize(std::min(bytes.size(), bytes.find('\0')));
      body = ToBString(text::Utf8ToUtf16(bytes));
    }
  } else if (m_Status & kHasHtmlBody) {
    if (ReadPropertyBytes(mapi::PR_BODY_HTML_A, bytes)) body = HtmlBodyToText(bytes);
  }
  return body;
}

// The bytes go to UTF-16 by the declared code page and then to UTF-8, the form in which the
// converter is fed.
BString MailMessage::HtmlBodyToText(const std::string& html) {
  const std::uint32_t codePage = SniffHtmlCodePage(html);
  KernelDebugPrintf(u">>[MailMessage]Lumvik::string MailMessage::GetBody() - CodePage : %d", codePage);
  std::u16string wide;
  codepage::MultiByteToWideChar(codePage, html, wide);
  const std::string utf8 = text::Utf16ToUtf8(wide);
  BString body;
  messaging::HtmlToTextConverter converter(&body);
  converter.Feed(utf8.data(), utf8.size());
  return body;
}

// Does nothing until a load has opened the message. The flags are read afresh from the store
// rather than from m_Flags, so the other bits written back are current.
void MailMessage::SetUnread(bool unread) {
  if (!m_Message) return;
  const PropTag tag = mapi::PR_MESSAGE_FLAGS;
  std::vector<PropValue> values;
  if (Failed(m_Message->GetProps(std::span(&tag, 1), values)) || values.empty() || values[0].tag != tag) return;
  std::uint32_t flags = values[0].number;
  // The XOR below is right only because equal states leave here: it flips the bit, so running it
  // on a message already in the wanted state would undo that state.
  if (unread == ((flags & mapi::MSGFLAG_READ) == 0)) return;
  flags ^= mapi::MSGFLAG_READ;
  const PropValue changed = PropValue::Long(tag, flags);
  m_Message->SetProps(std::span(&changed, 1));
}

// For "X <abc>" the brackets are at 2 and 6, so three units from index 3 are returned: "abc". In
// ">x<" the last ">" comes before the last "<", and the whole text is returned.
BString MailMessage::GetRawAddress(const BString& text) {
  const std::u16string_view view = text.view();
  const std::size_t open = view.rfind(u'<');
  const std::size_t close = view.rfind(u'>');
  if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) return text;
  return ToBString(view.substr(open + 1, close - open - 1));
}

// Existing backslashes are not doubled, so applying this twice adds a second backslash before each
// quote.
BString MailMessage::EscapeQuotes(const BString& text) {
  std::u16string escaped;
  escaped.reserve(static_cast<std::size_t>(text.length()));
  for (char16_t unit : text.view()) {
    if (unit == u'"') escaped.push_back(u'\\');
    escaped.push_back(unit);
  }
  return ToBString(escaped);
}

std::uint32_t SniffHtmlCodePage(const std::string& html) {
  std::string lower(html);
  // Lowers ASCII letters only, independent of the locale, and leaves the bytes of other characters
  // alone.
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  // Stays in force when the HTML lacks either of the two words searched for below.
  std::uint32_t codePage = codepage::kAnsiCodePage;
  const std::size_t charset = lower.find("charset");
  if (lower.find("content-type") != std::string::npos && charset != std::string::npos) {
    std::size_t begin = lower.find('=', charset);
    // With no "=" after "charset", begin moves to the end and the name comes out empty instead of
    // starting at a wrong offset.
    begin = begin == std::string::npos ? lower.size() : begin + 1;
    while (begin < lower.size() && (lower[begin] == ' ' || lower[begin] == '\t')) ++begin;
    std::size_t end = begin;
    while (end < lower.size() && !IsCharsetEnd(lower[end])) ++end;
    const std::string name = lower.substr(begin, end - begin);
    codePage = name == "utf-8" || name == "gb18030" ? codepage::kUtf8
                                                    : messaging::CharsetToCodePage(ToBString(text::Utf8ToUtf16(name)));
  }
  return codepage::IsValidCodePage(codePage) ? codePage : codepage::kUtf8;
}

}  // namespace Lumvik::database
