#include <gtest/gtest.h>

#include <string>

#include "services/messaging/mime/mime_header_parser.h"
#include "tests/services/messaging/mime/recording_mime_handler.h"

namespace Lumvik::messaging {
namespace {

using testing::DecodeBody;
using testing::Parse;

using namespace std::string_view_literals;

struct DecodeCase {
  std::string_view input;
  std::string_view output;
};

TEST(TransferDecoders, QuotedPrintable) {
  const DecodeCase cases[] = {
      {"caf=C3=A9", "caf\xC3\xA9"},
      {"a=3Db", "a=b"},
      {"=3d", "=3d"},        // lower-case hex stays as written
      {"=G1 x", "=G1 x"},    // not an escape
      {"a=\r\nb", "ab"},     // soft line break
      {"a= \t\r\nb", "ab"},  // blanks before the soft break
      {"a==3D", "a=="},      // an "=" ends the pending escape
      {"line\r\nnext  ", "line\r\nnext  "},
      {"end=4", "end"},    // an escape cut off at the end is dropped
      {"a=\nb", "a=\nb"},  // only CR LF is a soft break
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(DecodeBody("quoted-printable", c.input), c.output) << c.input;
}

TEST(TransferDecoders, Base64) {
  const DecodeCase cases[] = {
      {"QUJD", "ABC"},      {"QUI=", "AB"},           {"QQ==", "A"},
      {"QU\r\nJD", "ABC"},  {"QUJDRA", "ABC"},  // an incomplete last group is dropped
      {"Q U*J\tD", "ABC"},                      // characters outside the alphabet are skipped
      {"QQ==QUJD", "AABC"}, {"/+8A", "\xFF\xEF\0"sv},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(DecodeBody("base64", c.input), c.output) << c.input;
}

TEST(TransferDecoders, EncodingNamesAreExact) {
  EXPECT_EQ(DecodeBody("BASE64", "QUJD"), "QUJD");
  EXPECT_EQ(DecodeBody("7bit", "=3D"), "=3D");
  EXPECT_EQ(DecodeBody("", "QUJD"), "QUJD");
}

// The top-level entity after parsing `headers`, a header block and its blank line.
MimeEntity HeadersOf(const std::string& headers) { return Parse(headers + "body").topLevel; }

std::string ValueOf(const MimeEntity& entity, const std::string& name) {
  const MimeHeader* header = entity.FindHeader(name);
  return header ? header->value : "<absent>";
}

TEST(MimeHeaderParser, HeaderLines) {
  const struct {
    const char* block;
    const char* name;
    const char* value;
  } cases[] = {
      {"Subject: a\r\n b\r\n\r\n", "subject", "ab"},  // folded lines join directly
      {"Subject: a\r\n\tb\r\n\r\n", "subject", "ab"},
      {"To: x\r\nTo:\r\n\r\n", "to", ""},                // nothing after the colon
      {"X: a  \r\n\r\n", "x", "a  "},                    // trailing blanks kept
      {"X:  \t a\r\n\r\n", "x", "a"},                    // leading ones skipped
      {"Sub Ject : v\r\n\r\n", "subject", "v"},          // no spaces in names
      {"X: first\r\nx: second\r\n\r\n", "x", "second"},  // a repeat replaces
      {"A: 1\nB: 2\n\n", "b", "2"},                      // bare LF line ends
      {"A: 1\r\nB: 2\r\n\r\n", "a", "1"},
      {"A: x\ry\r\nB: 2\r\n\r\n", "a", "x"},  // a lone CR rejects up to the LF
  };
  for (const auto& c : cases) EXPECT_EQ(ValueOf(HeadersOf(c.block), c.name), c.value) << c.block;
}

TEST(MimeHeaderParser, EmptyHeaderBlockEndsAtOnce) {
  for (const char* message : {"\r\nFrom: body text", "\nFrom: body text"}) {
    testing::RecordingMimeHandler handler;
    MimeEntity entity;
    MimeStreamParser parser(handler, entity);
    for (const char* c = message; *c; ++c) parser.Feed(*c);
    parser.Finish();
    EXPECT_TRUE(entity.headers.empty()) << message;
    ASSERT_EQ(handler.parts.size(), 1u) << message;
    EXPECT_EQ(handler.parts[0].data, "From: body text");
  }
}

TEST(MimeHeaderParser, ContentTypeAndParameters) {
  const MimeEntity entity =
      HeadersOf("Content-Type:  multipart/alternative ; boundary=\"b1=_x\"; Charset = utf-8 ;x=\"\"q\"\"; y\r\n\r\n");
  EXPECT_EQ(entity.type, "multipart");
  EXPECT_EQ(entity.subtype, "alternative");
  EXPECT_EQ(*entity.FindParameter("content-type", "boundary"), "b1=_x");
  EXPECT_EQ(*entity.FindParameter("content-type", "Charset"), "utf-8");
  EXPECT_EQ(entity.FindParameter("content-type", "charset"), nullptr);  // keys keep their case
  EXPECT_EQ(*entity.FindParameter("content-type", "x"), "q");
  EXPECT_EQ(*entity.FindParameter("content-type", "y"), "");

  const MimeEntity bare = HeadersOf("Content-Type: text\r\n\r\n");
  EXPECT_EQ(bare.type, "text");
  EXPECT_EQ(bare.subtype, "text");
  EXPECT_EQ(HeadersOf("To: a\r\n\r\n").type, "");
}

// A multipart message with the given content-type line, body parts and epilogue.
std::string Multipart(const std::string& contentType, const std::string& body) {
  return "Content-Type: " + contentType + "\r\n\r\npreamble\r\n" + body;
}

TEST(MultipartDecoder, SplitsPartsAtTheDelimiter) {
  const auto handler = Parse(Multipart("multipart/mixed; boundary=\"XY\"",
                                       "--XY\r\nContent-Type: text/plain\r\n\r\none\r\n"
                                       "--XY  \r\nContent-Type: text/html\r\n\r\ntwo--XY\r\n"
                                       "Content-Type: text/plain\r\n\r\nthree\r\n--XY--\r\nepilogue"));
  ASSERT_EQ(handler.parts.size(), 3u);
  EXPECT_EQ(handler.parts[0].type, "text/plain");
  EXPECT_EQ(handler.parts[0].data, "one\r\n");  // the line break before the delimiter stays
  EXPECT_EQ(handler.parts[1].type, "text/html");
  EXPECT_EQ(handler.parts[1].data, "two");        // a delimiter mid-line still splits
  EXPECT_EQ(handler.parts[2].data, "three\r\n");  // no delimiter and no epilogue in the last part
  for (const auto& part : handler.parts) EXPECT_TRUE(part.ended);
}

TEST(MultipartDecoder, FindsDelimitersThatOverlapAPartialMatch) {
  // "---=a" holds a partial match ("-") that the delimiter "--=a" overlaps.
  const auto handler = Parse(Multipart("multipart/mixed; boundary==a",
                                       "--=a\r\nContent-Type: text/plain\r\n\r\nx ---=a\r\n"
                                       "Content-Type: text/plain\r\n\r\ny-\r\n--=a--"));
  ASSERT_EQ(handler.parts.size(), 2u);
  EXPECT_EQ(handler.parts[0].data, "x -");
  EXPECT_EQ(handler.parts[1].data, "y-\r\n");
}

TEST(MultipartDecoder, PartialDelimiterAtTheEndBelongsToThePart) {
  const auto handler =
      Parse(Multipart("multipart/mixed; boundary=XY", "--XY\r\nContent-Type: text/plain\r\n\r\nbody\r\n--X"));
  ASSERT_EQ(handler.parts.size(), 1u);
  EXPECT_EQ(handler.parts[0].data, "body\r\n--X");
}

TEST(MultipartDecoder, BoundaryKeyIsCaseSensitive) {
  // "Boundary" is not "boundary": the delimiter is "--" alone, which cuts the
  // part at its first "--", and the closing "--XY--" starts no complete part.
  const auto handler = Parse(
      Multipart("multipart/mixed; Boundary=XY", "--XY\r\nContent-Type: text/plain\r\n\r\nbody--more\r\n--XY--\r\n"));
  ASSERT_EQ(handler.parts.size(), 1u);
  EXPECT_EQ(handler.parts[0].data, "body");
}

TEST(MultipartDecoder, NestedMultipart) {
  const auto handler = Parse(Multipart(
      "multipart/mixed; boundary=outer",
      "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/plain\r\n\r\nplain\r\n--inner\r\nContent-Type: text/html\r\n\r\n<p>h</p>\r\n"
      "--inner--\r\n--outer\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n"
      "--outer--\r\n"));
  ASSERT_EQ(handler.parts.size(), 3u);
  EXPECT_EQ(handler.parts[0].data, "plain\r\n");
  EXPECT_EQ(handler.parts[1].data, "<p>h</p>\r\n");
  EXPECT_EQ(handler.parts[2].type, "image/png");
  EXPECT_EQ(handler.parts[2].data, "ABC");
}

TEST(MultipartDecoder, DeepNestingStopsSplitting) {
  std::string message;
  for (int level = 0; level < 200; ++level) {
    const std::string boundary = "b" + std::to_string(level) + "x";
    message += "Content-Type: multipart/mixed; boundary=" + boundary + "\r\n\r\n--" + boundary + "\r\n";
  }
  message += "Content-Type: text/plain\r\n\r\ndeep";
  const auto handler = Parse(message);
  ASSERT_EQ(handler.parts.size(), 1u);
  EXPECT_EQ(handler.parts[0].type, "multipart/mixed");  // level 16, passed through whole
  EXPECT_TRUE(handler.parts[0].data.ends_with("deep"));
}

TEST(MimeStreamParser, EntityEndingAfterItsHeadersReportsNothing) {
  const auto handler = Parse("Content-Type: text/plain\r\n\r\n");
  EXPECT_TRUE(handler.parts.empty());
}

}  // namespace
}  // namespace Lumvik::messaging
