// XmlDocument::Create and XmlNode: reading files, walking nodes, attributes,
// and the lifetime of the shared document.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "foundation/collections/collection.h"
#include "foundation/xml/document_holder.h"
#include "foundation/xml/xml_document.h"
#include "platform/lua/allocator.h"
#include "tests/foundation/xml/temp_device.h"
#include "tests/support/string_test_support.h"

using calvane::URL;
using calvane::XmlDocument;
using calvane::XmlNode;

namespace {

// Reads small UTF-16 files back through XmlDocument::Create and checks the nodes, attributes and
// refusals that come out. The fixture writes kDocument as doc.xml before each test; tests about
// other input write files of their own next to it. One test also hands the same 16-bit text
// straight to ParseXmlDocument, so the file path and the memory path can be compared. The last
// test counts live allocator blocks to show when the document behind the nodes goes.
const char* const kDocument =
    "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n"
    "<!-- the launcher's pages -->\n"
    "<root a=\"1\" flag=\"TRUE\" no=\"yes\">lead text"
    "<item n=\"1\">\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBD</item>"  // один
    "<item n=\"2\">caf&#233; &amp; &#x44F;</item>"
    "<item n=\"3\"/>"
    "<single/>"
    "</root>";

// One element per level: Nested(2) is "<a><a></a></a>". The tags balance, so depth is the one
// thing that can get such a text refused.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

class XmlDocumentTest : public TempDevice {
 protected:
  // The base goes first, because WriteUtf16 writes under its root_.
  void SetUp() override {
    TempDevice::SetUp();
    WriteUtf16("doc.xml", kDocument);
  }
};

TEST_F(XmlDocumentTest, WalksElementsDataNodesAndText) {
  // A leading backslash here and none in the attribute test below: both forms reach the doc.xml in
  // the device root.
  const XmlNode root = XmlDocument::Create(URL(u"\\doc.xml"));
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.GetName(), u"root");
  EXPECT_EQ(root.GetValue(), u"lead text");

  // Without a name GetChild gives the first node of whatever kind, so the lead text comes before
  // the elements; the named form further down passes over it.
  const XmlNode first = root.GetChild();
  EXPECT_TRUE(first.IsValid());
  EXPECT_EQ(first.GetName(), u"");  // the data node before the first element
  EXPECT_EQ(first.GetValue(), u"lead text");

  const XmlNode item = root.GetChild(u"item");
  EXPECT_EQ(item.GetValue(), u"\u043E\u0434\u0438\u043D");
  // The named step starts behind n=1 and lands on n=2, where the references are already decoded:
  // &#233; is U+00E9 and &#x44F; is U+044F.
  const XmlNode second = item.GetNextSibling(u"item");
  EXPECT_EQ(second.GetValue(), u"caf\u00E9 & \u044F");
  const XmlNode third = second.GetNextSibling();
  EXPECT_EQ(third.GetValue(), u"");
  // The unnamed step takes whatever follows, here the "single" element. The named step below
  // passes over it and finds no further item, so it ends in an invalid node.
  EXPECT_EQ(third.GetNextSibling().GetName(), u"single");
  EXPECT_FALSE(third.GetNextSibling(u"item").IsValid());
  EXPECT_FALSE(root.GetChild(u"ITEM").IsValid());  // names are case-sensitive
  EXPECT_FALSE(root.GetChild(u"ite").IsValid());   // and whole
  EXPECT_FALSE(root.GetNextSibling().IsValid());
}

TEST_F(XmlDocumentTest, AttributeReaders) {
  const XmlNode root = XmlDocument::Create(URL(u"doc.xml"));
  // Filled beforehand, so the next check shows that a failed read leaves the caller's value as it
  // was.
  BString value(u"untouched");
  EXPECT_FALSE(root.ReadAttribute(u"missing", value));
  EXPECT_EQ(value, u"untouched");
  EXPECT_TRUE(root.ReadAttribute(u"a", value));
  EXPECT_EQ(value, u"1");
  EXPECT_TRUE(root.ReadAttribute(BString(), value));  // no name: the first attribute
  EXPECT_EQ(value, u"1");
  EXPECT_FALSE(root.GetAttributeAsString(u"missing").engaged);
  EXPECT_EQ(root.GetAttributeAsString(u"no").GetValue(), u"yes");

  // "TRUE" in capitals counts as true. "yes" does not, but the attribute exists, so the result is
  // engaged with the value false; only a missing attribute leaves it unengaged.
  EXPECT_TRUE(root.GetAttributeAsBool(u"flag").GetValue());
  const auto no = root.GetAttributeAsBool(u"no");
  EXPECT_TRUE(no.engaged);
  EXPECT_FALSE(no.value);
  EXPECT_FALSE(root.GetAttributeAsBool(u"missing").engaged);
}

TEST_F(XmlDocumentTest, UnreadableFilesGiveAnEmptyNode) {
  WriteUtf16("plain.xml", "<root/>", Mark::None);
  WriteUtf16("swapped.xml", "<root/>", Mark::Swapped);
  WriteUtf16("broken.xml", "<root><item></root");
  // 99999999 lies above the last code point, 0x10FFFF (1114111), so the reference names no
  // character.
  WriteUtf16("bad-entity.xml", "<root>&#99999999;</root>");
  WriteBytes("empty.xml", "");
  WriteBytes("mark-only.xml", "\xFF\xFE");
  for (const char16_t* name : {u"plain.xml", u"swapped.xml", u"broken.xml", u"bad-entity.xml", u"empty.xml",
                               u"mark-only.xml", u"missing.xml"}) {
    const XmlNode node = XmlDocument::Create(URL(name));
    EXPECT_FALSE(node.IsValid()) << text::Utf16ToUtf8(name);
    // An invalid node can still be asked: it answers with an empty name and another invalid node,
    // so calls can be chained without a check at each step.
    EXPECT_EQ(node.GetName(), u"");
    EXPECT_FALSE(node.GetChild().IsValid());
  }
}

TEST_F(XmlDocumentTest, AnOddTrailingByteIsDropped) {
  using namespace std::literals;
  // The sv literal keeps the embedded nulls, where a plain const char* would end at the first one.
  // The eleven bytes are the mark, the four units of "<r/>" and a lone "!".
  WriteBytes("odd.xml", "\xFF\xFE<\0r\0/\0>\0!"sv);
  EXPECT_EQ(XmlDocument::Create(URL(u"odd.xml")).GetName(), u"r");
}

TEST_F(XmlDocumentTest, NestingBeyondTheLimitIsRefused) {
  // The limit itself is still accepted, and one level more is refused.
  WriteUtf16("deep-ok.xml", Nested(calvane::kMaxXmlNesting));
  WriteUtf16("too-deep.xml", Nested(calvane::kMaxXmlNesting + 1));
  // 200000 levels make 1.4 million characters. A reader that recursed once per level could run out
  // of stack here, so the refusal has to come before that.
  WriteUtf16("hostile.xml", Nested(200000));
  // Markup that only looks nested does not count.
  std::string hidden = "<a>";
  // Each round adds four tags that are only text, in a comment, a CDATA section, a processing
  // instruction and an attribute value, and one real, self-closed e. The true depth stays at 2,
  // although 4000 such look-alikes pile up.
  for (int i = 0; i < 1000; ++i) hidden += "<!-- <b> --><![CDATA[<c>]]><?pi <d>?><e x='<f>'/>";
  WriteUtf16("hidden.xml", hidden + "</a>");
  EXPECT_TRUE(XmlDocument::Create(URL(u"deep-ok.xml")).IsValid());
  EXPECT_FALSE(XmlDocument::Create(URL(u"too-deep.xml")).IsValid());
  EXPECT_FALSE(XmlDocument::Create(URL(u"hostile.xml")).IsValid());
  EXPECT_TRUE(XmlDocument::Create(URL(u"hidden.xml")).IsValid());
}

// The 16-bit text of a file as the parser sees it, read from the device and
// from memory: pairs of surrogates join, lone ones become U+FFFD, and text
// whose UTF-8 outgrows its units (three bytes each) comes out whole.
TEST_F(XmlDocumentTest, TextConvertsTheSameFromFileAndMemory) {
  // 5000 units are 10000 bytes in the file but 15000 bytes as UTF-8, so a buffer sized by the
  // input bytes would be too small.
  const std::u16string longCjk(5000, u'\u4E2D');
  const struct {
    const char* name;
    std::u16string value;     // the element's text in the file
    std::u16string expected;  // as the node gives it back
  } cases[] = {
      {"ascii", u"plain", u"plain"},
      {"two-byte", u"caf\u00E9", u"caf\u00E9"},
      {"pair", {u'a', 0xD83D, 0xDE00, u'b'}, {u'a', 0xD83D, 0xDE00, u'b'}},
      {"lone-high", {u'a', 0xD83D, u'b'}, u"a\uFFFDb"},
      {"lone-low", {u'a', 0xDE00, u'b'}, u"a\uFFFDb"},
      {"high-at-end", {u'a', 0xD83D}, u"a\uFFFD"},
      {"all-three-byte", longCjk, longCjk},
  };
  for (const auto& c : cases) {
    const std::u16string units = u"\uFEFF<r>" + c.value + u"</r>";
    // The units go out as they lie in memory, so U+FEFF becomes the bytes FF FE on a little-endian
    // machine.
    WriteBytes(std::string(c.name) + ".xml",
               std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * 2));
    const std::u16string path = text::Utf8ToUtf16(std::string("\\") + c.name + ".xml");
    EXPECT_EQ(XmlDocument::Create(URL(path.c_str())).GetValue().view(), c.expected) << c.name;
    const auto holder = calvane::ParseXmlDocument(units);
    ASSERT_NE(holder, nullptr) << c.name;
    const auto* root = calvane::RootElement(*holder);
    // The length is passed along, so the comparison does not depend on a terminating null.
    EXPECT_EQ(text::Utf8ToUtf16(std::string_view(root->value(), root->value_size())), c.expected) << c.name;
  }
}

TEST_F(XmlDocumentTest, CopiesKeepTheDocumentUntilTheLastGoes) {
  // Taken before any node exists; the last check must come back to exactly this count.
  const long before = fast_live_blocks();
  XmlNode copy;
  {
    XmlNode root = XmlDocument::Create(URL(u"doc.xml"));
    copy = root.GetChild(u"item");
  }
  // The root node is gone by now, so the blocks still alive are held through the copied child.
  EXPECT_GT(fast_live_blocks(), before);
  EXPECT_EQ(copy.GetValue(), u"\u043E\u0434\u0438\u043D");
  {
    // A collection of nodes holds its own copies.
    auto* nodes = new Lumvik::SimpleCollection<XmlNode>;
    // The collection is made with a bare new, so the test adds its own reference and gives it back
    // with Release below.
    IntrusiveAddRef(nodes);
    nodes->AddItem(copy);
    // From here on the node inside the collection is the only one holding the document, and its
    // sibling must still be reachable through it.
    copy = XmlNode();
    EXPECT_EQ(nodes->GetItem(0)->GetNextSibling().GetAttributeAsString(u"n").GetValue(), u"2");
    ICollection<XmlNode>::Release(nodes);
  }
  EXPECT_EQ(fast_live_blocks(), before);
}

}  // namespace
