/*
 * Checks how a MIME message fed from memory becomes two strings, the receiver and the readable
 * body, and how a charset name becomes a code page number. The tests on message content go through
 * Extract, which binds an extractor to the two strings of an Extracted and hands them back after
 * one Feed; Body then turns the UTF-16 text into UTF-8 bytes for comparison. Tests that need null
 * outputs, a second Feed or the debug text build the extractor themselves.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/test_control.h"
#include "platform/debug/debug_output.h"
#include "platform/text/utf.h"
#include "services/messaging/mime/charset.h"
#include "services/messaging/mime/message_body_extractor.h"
#include "tests/support/string_test_support.h"

namespace Lumvik::messaging {
namespace {

struct Extracted {
  BString receiver;
  BString body;
};

// The extractor writes through pointers into result, so result is declared first and outlives it.
// A non-empty receiverBefore lets a test tell a receiver that was left alone from one that was
// cleared.
Extracted Extract(const std::string& message, const BString& receiverBefore = BString()) {
  debugout::DebugOutputCapture quiet;
  Extracted result{receiverBefore, BString()};
  MessageBodyExtractor extractor(&result.receiver, &result.body);
  EXPECT_TRUE(extractor.Feed(message.data(), message.size()));
  return result;
}

std::string Body(const BString& body) { return text::Utf16ToUtf8(body.view()); }

const std::string kAlternativePlainFirst =
    "To: =?utf-8?q?x?= Ren\xC3\xA9 <rene@example.org>\r\n"
    "Content-Type: multipart/alternative; boundary=\"=_b\"\r\n\r\n"
    "--=_b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "caf=C3=A9\r\n"
    "--=_b\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n"
    "--=_b--\r\n";

TEST(MessageBodyExtractor, FirstTextPartAndTopLevelReceiver) {
  const Extracted plainFirst = Extract(kAlternativePlainFirst);
  EXPECT_EQ(Body(plainFirst.body), "caf\xC3\xA9\r\n");
  // The To value comes back as it stands: the encoded word is not decoded, while the raw bytes C3
  // A9 are read as UTF-8.
  EXPECT_EQ(Body(plainFirst.receiver), "=?utf-8?q?x?= Ren\xC3\xA9 <rene@example.org>");

  const Extracted htmlFirst = Extract(
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/html\r\n\r\n<html><body><p>One</p>  two &amp; three</body></html>\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b--\r\n");
  // The closing p tag turns into a line break, the two blanks after it vanish and &amp; becomes &.
  // The plain part that follows is not added.
  EXPECT_EQ(Body(htmlFirst.body), "One\ntwo & three");
}

TEST(MessageBodyExtractor, PartsThatDoNotQualify) {
  const struct {
    const char* label;
    std::string message;
  } cases[] = {
      {"no content type", "To: a\r\n\r\nplain text"},
      {"type in another case", "Content-Type: Text/Plain\r\n\r\nplain text"},
      {"not text", "Content-Type: image/png\r\n\r\nxyz"},
      {"headers only", "Content-Type: text/plain\r\n\r\n"},
  };
  // A blank before the semicolon still qualifies, unlike the capital letters in the cases below.
  EXPECT_EQ(Body(Extract("Content-Type: text/plain ; charset=utf-8\r\n\r\nx").body), "x");
  for (const auto& c : cases) EXPECT_EQ(Body(Extract(c.message).body), "") << c.label;
}

TEST(MessageBodyExtractor, ReceiverOnlyFromTheTopLevel) {
  const BString before(u"kept");
  EXPECT_EQ(Extract("Content-Type: text/plain\r\n\r\nx", before).receiver, before);
  const Extracted nested = Extract(
      "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nTo: inner\r\nContent-Type: text/plain\r\n\r\nx"
      "\r\n--b--",
      before);
  EXPECT_EQ(nested.receiver, before);
}

TEST(MessageBodyExtractor, CharsetsChooseTheCodePage) {
  // Byte 0x80 tells the code pages apart: iso-8859-1 gives U+0080 (C2 80), while the default 1252
  // gives the euro sign (E2 82 AC).
  const struct {
    const char* charset;
    const char* bytes;
    const char* text;  // UTF-8
  } cases[] = {
      {"iso-8859-1", "caf\xE9 \x80", "caf\xC3\xA9 \xC2\x80"},
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"\"windows-1251\"", "\xC0", "\xD0\x90"},
      {"x-unknown", "\x80", "\xE2\x82\xAC"},  // the system's default code page (1252)
      {"UTF-8", "\xE2\x82\xAC", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    const std::string message = std::string("Content-Type: text/plain; charset=") + c.charset + "\r\n\r\n" + c.bytes;
    EXPECT_EQ(Body(Extract(message).body), c.text) << c.charset;
  }
  codepage::testing::TestControl control;
  // With no charset parameter the ANSI code page decides, so under 1251 the byte 0xC0 becomes
  // U+0410, which is D0 90 in UTF-8.
  control.SetAnsiCodePage(1251);
  EXPECT_EQ(Body(Extract("Content-Type: text/plain\r\n\r\n\xC0").body), "\xD0\x90");
}

TEST(MessageBodyExtractor, NullOutputsAndSecondFeed) {
  debugout::DebugOutputCapture quiet;
  MessageBodyExtractor nothing(nullptr, nullptr);
  EXPECT_TRUE(nothing.Feed(kAlternativePlainFirst.data(), kAlternativePlainFirst.size()));

  BString body;
  MessageBodyExtractor extractor(nullptr, &body);
  extractor.Feed(kAlternativePlainFirst.data(), kAlternativePlainFirst.size());
  // Feeding the same message again still succeeds, and the body holds one copy of the text, not
  // two.
  EXPECT_TRUE(extractor.Feed(kAlternativePlainFirst.data(), kAlternativePlainFirst.size()));
  EXPECT_EQ(Body(body), "caf\xC3\xA9\r\n");
}

TEST(MessageBodyExtractor, CharsetNameGoesToTheDebugOutput) {
  debugout::DebugOutputCapture capture;
  BString body;
  const std::string message = "Content-Type: text/plain; charset=koi8-r\r\n\r\n\xE1";
  // The extractor is a temporary that dies at the end of this statement, so the body must be
  // complete by then.
  MessageBodyExtractor(nullptr, &body).Feed(message.data(), message.size());
  EXPECT_EQ(capture.Text(), "koi8-r\n");
  EXPECT_EQ(Body(body), "\xD0\x90");
}

TEST(CharsetToCodePage, NamesAndFailures) {
  EXPECT_EQ(CharsetToCodePage(u"UTF-8"), 65001u);
  EXPECT_EQ(CharsetToCodePage(u"ISO-8859-1"), 28591u);
  EXPECT_EQ(CharsetToCodePage(u"Big5"), 950u);
  EXPECT_EQ(CharsetToCodePage(u"no-such-charset"), 0u);
  EXPECT_EQ(CharsetToCodePage(BString()), 0u);
  codepage::testing::TestControl control;
  // With the lookup failing, a name known a moment ago yields 0, the same answer as for an unknown
  // or empty name.
  control.FailMultiLanguageCreation(1);
  EXPECT_EQ(CharsetToCodePage(u"iso-8859-1"), 0u);
  EXPECT_EQ(CharsetToCodePage(u"utf-8"), 65001u);  // needs no lookup
}

}  // namespace
}  // namespace Lumvik::messaging
