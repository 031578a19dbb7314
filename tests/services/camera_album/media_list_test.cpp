/*
 * Checks the reading of a media list and the counting of GIF images on input built in memory. Read
 * encodes text as a UTF-16 file and hands the bytes to ReadMediaList with a FakeProbe, which
 * answers from the path alone whether a file exists or is animated. Splitting a line and cutting
 * the file into lines are also tested on their own, apart from the filtering by type and
 * existence. The GIF tests assemble their bytes by hand, so that each can damage one detail.
 */
#include <set>

#include <gtest/gtest.h>

#include "services/camera_album/animated_gif.h"
#include "services/camera_album/media_list.h"
#include "tests/support/fake_indexer.h"

namespace Lumvik::Services::CameraAlbum {
namespace {

// Every file exists except those named missing; GIFs whose path holds "anim" are animated.
class FakeProbe final : public MediaFileProbe {
 public:
  std::set<std::u16string> missing;
  bool Exists(std::u16string_view path) const override { return !missing.count(std::u16string(path)); }
  // The match is case-sensitive and may fall anywhere in the path: "anim.gif" is animated, "d.GIF"
  // is not.
  bool IsAnimatedGif(std::u16string_view path) const override { return path.find(u"anim") != path.npos; }
};

// The span points into the local buffer, which is gone once this returns, so the entries must own
// their text.
std::vector<MediaEntry> Read(std::u16string_view text, const FakeProbe& probe = FakeProbe()) {
  const std::string bytes = FakeIndexer::Utf16File(text);
  return ReadMediaList({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, probe);
}

// A field that is not a number reads as 0 and one that is too large stops at the 32-bit maximum,
// as "x" and "99999999999" show. Leading separators are skipped like other empty fields, which
// makes "a.jpg" the path of "::a.jpg".
TEST(MediaListTest, SplitsLinesIntoFieldsWithEmptyFieldsCollapsed) {
  struct Case {
    std::u16string_view line;
    std::u16string_view path;
    std::int32_t first;
    std::int32_t second;
    std::u16string_view text;
  } const cases[] = {
      {u"\\Storage Card\\DCIM\\a.jpg:1:2:title", u"\\Storage Card\\DCIM\\a.jpg", 1, 2, u"title"},
      {u"a.jpg::7:8:title", u"a.jpg", 7, 8, u"title"},  // the empty field moves the rest forward
      {u"a.jpg::7:title", u"a.jpg", 7, 0, u""},         // so the text is read as a number
      {u"a.jpg:1", u"a.jpg", 1, 0, u""},
      {u"a.jpg: -12x: +3 :t:more", u"a.jpg", -12, 3, u"t"},  // _wtol rules; the text ends at the next ':'
      {u"a.jpg:x:99999999999:t", u"a.jpg", 0, 2147483647, u"t"},
      {u"::a.jpg", u"a.jpg", 0, 0, u""},
  };
  for (const Case& c : cases) {
    const MediaLine split = SplitMediaLine(c.line);
    EXPECT_EQ(split.path, c.path);
    EXPECT_EQ(split.first, c.first);
    EXPECT_EQ(split.second, c.second);
    EXPECT_EQ(split.text, c.text);
  }
}

// Eight lines give six entries: c.wmv and gone.jpg drop out without leaving a gap, so d.GIF is
// entry 2 and anim.gif entry 3. Extensions match in either case.
TEST(MediaListTest, ReadsTypesAndSkipsWmvAndMissingFiles) {
  FakeProbe probe;
  probe.missing.insert(u"gone.jpg");
  // The mark stands in a literal of its own because the "a" of "a.jpg" would otherwise be taken as
  // one more hex digit of the escape.
  const auto entries = Read(
      u"\xFEFF"
      u"a.jpg:1:2:title\r\nb.MP4:3:4:v\r\nc.wmv:0:0:x\r\ngone.jpg:0:0:g\r\n"
      u"d.GIF:0:0:still\r\nanim.gif:0:0:moving\r\ne\r\nf.jpeg.toolong:0:0:\r\n",
      probe);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].path, u"a.jpg");
  EXPECT_EQ(entries[0].text, u"title");
  EXPECT_EQ(entries[0].type, MediaFileType::Photo);
  EXPECT_FALSE(entries[0].playable);
  EXPECT_EQ(entries[1].type, MediaFileType::Video);
  EXPECT_TRUE(entries[1].playable);
  EXPECT_EQ(entries[2].type, MediaFileType::Gif);
  EXPECT_FALSE(entries[2].playable);
  EXPECT_TRUE(entries[3].playable);
  EXPECT_EQ(entries[4].type, MediaFileType::Photo);  // no extension
  EXPECT_EQ(entries[5].type, MediaFileType::Photo);  // an extension over five characters
}

// Once marks and carriage returns are gone the lines are "a.jpg:1:2:t", "b.jpg" and an empty one,
// so c.jpg is not reached.
TEST(MediaListTest, MarksAndCarriageReturnsAnywhereAreIgnoredAndABlankLineEndsTheList) {
  const auto entries = Read(u"a.j\xFEFFpg:1\r:2:t\xFEFF\nb.jpg\n\r\nc.jpg\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].path, u"a.jpg");
  EXPECT_EQ(entries[0].second, 2);
  EXPECT_EQ(entries[0].text, u"t");
}

TEST(MediaListTest, KeepsAtMost99Entries) {
  std::u16string text;
  // The 150 lines hold only 26 different paths, so the count also shows that repeated paths are
  // kept as separate entries.
  for (int i = 0; i < 150; ++i) text += u"p" + std::u16string(1, u'a' + i % 26) + u".jpg:1:2:x\n";
  EXPECT_EQ(Read(text).size(), kMaxMediaEntries);
}

TEST(MediaListTest, LongLinesAreCutAndOverlongPathsLeftOut) {
  const std::u16string longPath(300, u'p');
  const std::u16string longText(400, u't');
  // The first path has 304 units and costs its whole entry, while the 400-unit text is merely
  // shortened and its entry stays.
  const auto entries = Read(longPath + u".jpg:1:1:x\nshort.jpg:1:1:" + longText + u"\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text.size(), kMaxFieldChars);
  // A line past 1023 units goes on as the next line.
  EXPECT_EQ(ReadMediaListLines({}).size(), 0u);
  const std::string bytes = FakeIndexer::Utf16File(std::u16string(1100, u'x') + u"\n");
  const auto lines = ReadMediaListLines({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxLineChars);
  // The second piece starts after kMaxLineUnits, not after the kMaxLineChars that were kept: 1100
  // units less 1023 leave 77.
  EXPECT_EQ(lines[1].size(), 1100u - kMaxLineUnits);
}

// A GIF with `frames` images of one pixel, optionally each after a graphic control extension.
std::vector<std::uint8_t> HandMadeGif(int frames, bool graphicControl, std::uint8_t controlSize = 4) {
  std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  for (int i = 0; i < frames; ++i) {
    // Only the size byte follows controlSize; the data after it stays the same length, so a 5 no
    // longer fits the block.
    if (graphicControl) gif.insert(gif.end(), {0x21, 0xF9, controlSize, 0, 10, 0, 0, 0});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

TEST(AnimatedGifTest, CountsImagesOfHandMadeBytes) {
  EXPECT_FALSE(IsAnimatedGif(HandMadeGif(1, true)));
  EXPECT_TRUE(IsAnimatedGif(HandMadeGif(2, true)));
  EXPECT_TRUE(IsAnimatedGif(HandMadeGif(2, false)));
  EXPECT_FALSE(IsAnimatedGif(HandMadeGif(2, true, 5)));  // a graphic control of another size stops the walk
  std::vector<std::uint8_t> cut = HandMadeGif(2, true);
  // The full file is 66 bytes. Ten fewer take the trailer and nine of the second image's fifteen
  // bytes, so that image must not be counted.
  cut.resize(cut.size() - 10);  // the second image runs past the end
  EXPECT_FALSE(IsAnimatedGif(cut));
  std::vector<std::uint8_t> notGif = HandMadeGif(2, false);
  // The signature becomes "GIF88a", which is refused although both images are still there.
  notGif[4] = '8';
  EXPECT_FALSE(IsAnimatedGif(notGif));
  EXPECT_FALSE(IsAnimatedGifFile("/nonexistent/a.gif"));
}

}  // namespace
}  // namespace Lumvik::Services::CameraAlbum
