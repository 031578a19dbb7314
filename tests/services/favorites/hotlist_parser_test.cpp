// The hotlist grammar: header and options, the four keys of a bookmark,
// folders with and without skipping, and where a parse stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/utf.h"
#include "services/favorites/hotlist_parser.h"

namespace {

using Lumvik::Services::WebFavorites::ParseHotlist;
using Lumvik::Services::WebFavorites::WebFavorite;

// The largest count the parameter can hold, far above the number of bookmarks in these tests, so
// it sets no limit here.
constexpr std::uint32_t kAll = 0xFFFFFFFFu;
const std::string kHeader = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n";

// Writes the three keys in the order the parser expects, without CREATED; records that need it are
// spelled out in the tests. Values go in unchecked, so a test can pass an empty or overlong one.
std::string Bookmark(const std::string& id, const std::string& name, const std::string& url) {
  return "#URL\n\tID==" + id + "\n\tNAME==" + name + "\n\tURL==" + url + "\n\n";
}

// "id name" of each bookmark, or "nil" when the parse gave nothing.
std::string Summary(const std::string& content, bool skipFolders = false, std::uint32_t maxCount = kAll) {
  const auto favorites = ParseHotlist(content, skipFolders, maxCount);
  // Keeps two outcomes apart: "nil" for a refused file and an empty text for an accepted one
  // without bookmarks.
  if (!favorites) return "nil";
  std::string summary;
  for (const WebFavorite& favorite : *favorites) {
    if (!summary.empty()) summary += ",";
    summary += std::to_string(favorite.Id) + " " + text::Utf16ToUtf8(favorite.Name.view());
  }
  return summary;
}

struct HotlistCase {
  const char* what;
  std::string content;
  const char* summary;
};

// Parses without skipping folders and without a limit; the tests of those call Summary themselves.
void ExpectSummaries(std::initializer_list<HotlistCase> cases) {
  for (const HotlistCase& c : cases) EXPECT_EQ(Summary(c.content), c.summary) << c.what;
}

TEST(HotlistParserTest, HeaderAndOptions) {
  const std::string one = Bookmark("1", "One", "http://one/");
  // Both the encoding and the version are required, in either order, and other options are passed
  // over. The version is compared as a number, so 003 counts as 3. A refused header gives "nil"
  // even though a valid bookmark follows.
  ExpectSummaries({
      {"plain", kHeader + one, "1 One"},
      {"byte-order mark", "\xEF\xBB\xBF" + kHeader + one, "1 One"},
      {"version first, other options, leading zeros",
       "Opera Hotlist version 2.0\nOptions: version = 003, sort=name,encoding=utf8\n" + one, "1 One"},
      {"no blanks", "Opera Hotlist version 2.0\r\nOptions:encoding=utf8,version=3\r\n" + one, "1 One"},
      {"no version", "Opera Hotlist version 2.0\nOptions: encoding=utf8\n" + one, "nil"},
      {"no encoding", "Opera Hotlist version 2.0\nOptions: version=3\n" + one, "nil"},
      {"version 2", "Opera Hotlist version 2.0\nOptions: encoding=utf8, version=2\n" + one, "nil"},
      {"another encoding", "Opera Hotlist version 2.0\nOptions: encoding=latin1, version=3\n" + one, "nil"},
      {"other header", "Opera Hotlist version 1.0\nOptions: encoding=utf8, version=3\n" + one, "nil"},
      {"empty", "", "nil"},
      {"no bookmarks", kHeader, ""},
  });
}

TEST(HotlistParserTest, BookmarkRecords) {
  const std::string one = Bookmark("1", "One", "http://one/");
  const std::string two = Bookmark("2", "Two", "http://two/");
  // A record that fails ends the parse but keeps the bookmarks before it, which is why a valid
  // record often follows the bad one. An ID of 20 digits is read and held at 2147483647, while 21
  // digits fail. After an empty NAME the line end is skipped, so the next line becomes the name
  // and a second URL line is needed for the address. CREATED after the URL comes too late: the
  // record is already complete and stays, and the stray line stops the parse.
  ExpectSummaries({
      {"two records", kHeader + one + two, "1 One,2 Two"},
      {"single equals ends the parse", kHeader + one + "#URL\n\tID=2\n\tNAME==Two\n\tURL==http://two/\n" + two,
       "1 One"},
      {"created before the address",
       kHeader + "#URL\n\tID==5\n\tNAME==Five\n\tCREATED==1199962826\n\tURL==http://five/\n" + two, "5 Five,2 Two"},
      {"created after the address ends the parse",
       kHeader + "#URL\n\tID==5\n\tNAME==Five\n\tURL==http://five/\n\tCREATED==1199962826\n" + two, "5 Five"},
      {"21 created digits fail the record",
       kHeader + one + "#URL\n\tID==5\n\tNAME==Five\n\tCREATED==123456789012345678901\n\tURL==http://five/\n", "1 One"},
      {"20 digit ID", kHeader + Bookmark("99999999999999999999", "Big", "http://big/"), "2147483647 Big"},
      {"21 digit ID fails", kHeader + Bookmark("999999999999999999999", "Big", "http://big/") + two, ""},
      {"empty ID", kHeader + Bookmark("", "None", "http://none/"), "0 None"},
      {"empty name takes the next line", kHeader + "#URL\n\tID==3\n\tNAME==\n\tURL==http://x/\n\tURL==http://y/\n",
       "3 URL==http://x/"},
      {"unknown text ends the parse", kHeader + one + "garbage\n" + two, "1 One"},
      {"folder end alone is passed over", kHeader + "-\n" + one, "1 One"},
  });
}

TEST(HotlistParserTest, NamesAreUtf8AndAddressesOneCharacterPerByte) {
  // The two bytes C3 A9 are one character in UTF-8. The single byte E9 is not valid UTF-8, yet in
  // the address it becomes U+00E9, since each byte there is taken as a character.
  const auto favorites = ParseHotlist(kHeader + Bookmark("1", "Caf\xC3\xA9", "http://x/\xE9"), false, kAll);
  ASSERT_TRUE(favorites);
  ASSERT_EQ(favorites->size(), 1u);
  EXPECT_EQ((*favorites)[0].Name.view(), u"Caf\u00E9");
  EXPECT_EQ((*favorites)[0].Url.view(), u"http://x/\u00E9");
  // A record without CREATED has a creation time of zero.
  EXPECT_EQ(winlocale::FileTimeValue((*favorites)[0].Created), 0u);
}

TEST(HotlistParserTest, FoldersAndTheMaximumCount) {
  // Inner lies within Outer: the first "-" closes Inner, so bookmark 4 is still in Outer, and the
  // second closes Outer before bookmark 5.
  const std::string body = Bookmark("1", "Top", "http://top/") + "#FOLDER\n\tID==10\n\tNAME==Outer\n\n" +
                           Bookmark("2", "InOuter", "http://a/") + "#FOLDER\n\tID==11\n\tNAME==Inner\n\n" +
                           Bookmark("3", "InInner", "http://b/") + "-\n\n" + Bookmark("4", "AfterInner", "http://c/") +
                           "-\n\n" + Bookmark("5", "Last", "http://d/");
  EXPECT_EQ(Summary(kHeader + body), "1 Top,2 InOuter,3 InInner,4 AfterInner,5 Last");
  // A nested folder's end ends the skipping early.
  EXPECT_EQ(Summary(kHeader + body, true), "1 Top,4 AfterInner,5 Last");
  EXPECT_EQ(Summary(kHeader + body, false, 2), "1 Top,2 InOuter");
  // A maximum of 0 does not mean none: the first bookmark is still taken.
  EXPECT_EQ(Summary(kHeader + body, false, 0), "1 Top");
  // The folder has no end mark, so skipping runs to the end of the text. The file is still
  // accepted, giving an empty list and not "nil".
  EXPECT_EQ(Summary(kHeader + "#FOLDER\n\tNAME==Empty\n", true), "");
}

TEST(HotlistParserTest, EncodingNamedLastDoesNotSwallowTheFirstRecord) {
  // One line end separates the options from the first record, with no blank line between, so the
  // encoding's value must stop there and not run on into "#URL".
  const std::string header = "Opera Hotlist version 2.0\nOptions: version=3, encoding=utf8\n";
  EXPECT_EQ(Summary(header + Bookmark("1", "One", "http://one/")), "1 One");
  // The address also ends with the text itself, without a line end, and the record still counts.
  EXPECT_EQ(Summary("Opera Hotlist version 2.0\nOptions: version=3, encoding=utf8\n#URL\n\tID==1\n\tNAME==A\n\tURL==u"),
            "1 A");
}

TEST(HotlistParserTest, TextEndsAtTheFirstNul) {
  const std::string content =
      kHeader + Bookmark("1", "One", "http://one/") + std::string(1, '\0') + Bookmark("2", "Two", "http://two/");
  EXPECT_EQ(Summary(content), "1 One");
}

}  // namespace
