// The browse stack and the helper operations of the music pages.
#include <gtest/gtest.h>

#include <fstream>

#include "services/music/queries/music_browse_stack.h"
#include "services/music/queries/music_helper.h"
#include "tests/support/registry_fixture.h"

namespace {

using namespace Lumvik::database;

// Checks the browse stack of the music pages and the static helpers for arithmetic and files.
// Entry builds reference-counted entries, so the tests can compare popped entries by identity and
// see whether the stack has let go of them. The file tests put targets outside the device root and
// check that the helpers neither see nor delete them.
boost::intrusive_ptr<MusicBrowseStackData> Entry(const char16_t* value) {
  boost::intrusive_ptr<MusicBrowseStackData> data(new MusicBrowseStackData);
  data->Value = BString(value);
  return data;
}

TEST(MusicBrowseStackTest, PushPeekPopAndSerialize) {
  MusicBrowseStack stack;
  EXPECT_TRUE(stack.GetEmpty());
  // An empty stack answers Peek and Pop with a null pointer, so callers have to check the result.
  EXPECT_FALSE(stack.Peek());
  EXPECT_FALSE(stack.Pop());
  EXPECT_EQ(stack.Serialize().view(), u"");

  const auto a = Entry(u"a");
  const auto b = Entry(u"b");
  stack.Push(*a);
  stack.Push(*b);
  stack.Push(*a);
  EXPECT_EQ(stack.Serialize().view(), u"a|b|a");
  EXPECT_EQ(stack.Pop(), a);
  EXPECT_EQ(stack.Serialize().view(), u"b") << "every place of the popped entry goes";
  EXPECT_EQ(stack.Peek(), b);
  stack.Clear();
  EXPECT_TRUE(stack.GetEmpty());
  // The one reference left is the local variable a.
  EXPECT_EQ(a->ReferenceCount(), 1) << "the stack holds no reference any more";
}

TEST(MusicHelperTest, Arithmetic) {
  EXPECT_EQ(MusicHelper::FormatTime(3599).view(), u"59:59");
  // Minutes are not carried into hours, so an hour reads 60:00.
  EXPECT_EQ(MusicHelper::FormatTime(3600).view(), u"60:00");
  EXPECT_EQ(MusicHelper::FormatTime(0).view(), u"0:00");
  EXPECT_EQ(MusicHelper::IntDevide(7, 2), 3);
  // Rounds toward zero: -3.5 becomes -3, not -4.
  EXPECT_EQ(MusicHelper::IntDevide(-7, 2), -3);
  EXPECT_EQ(MusicHelper::IntDevide(7, 0), 0);
  // The quotient is one more than a 32-bit integer can hold, so the result has to be wider than
  // the operands.
  EXPECT_EQ(MusicHelper::IntDevide(INT32_MIN, -1), 2147483648LL);
  // Works bit by bit: 110 and 011 share only 010, which is 2.
  EXPECT_EQ(MusicHelper::LogicAnd(6, 3), 2);
  EXPECT_EQ(MusicHelper::Random(0), 0);
  for (int i = 0; i < 20; ++i) {
    const std::int32_t value = MusicHelper::Random(5);
    EXPECT_TRUE(value >= 0 && value < 5) << value;
  }
}

using MusicHelperFileTest = RegistryFixture;

TEST_F(MusicHelperFileTest, PathsStayOnTheDevice) {
  std::filesystem::create_directories(root_ / "My Documents");
  std::ofstream(root_ / "My Documents" / "old.m3u") << "x";
  // A sibling of the root, named after it so that tests with different roots do not collide.
  std::ofstream(root_.parent_path() / (root_.filename().string() + "-outside")) << "keep";
  const std::u16string escape = u"\\..\\" + root_.filename().u16string() + u"-outside";

  // The file is stored as old.m3u, so the lookup ignores case.
  EXPECT_TRUE(MusicHelper::FileExists(BString(u"\\My Documents\\OLD.m3u")));
  EXPECT_FALSE(MusicHelper::FileExists(BString(escape.c_str())));
  MusicHelper::DeleteFile(BString(escape.c_str()));
  EXPECT_TRUE(std::filesystem::exists(root_.parent_path() / (root_.filename().string() + "-outside")));
  MusicHelper::DeleteFile(BString(u"\\My Documents\\old.m3u"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "My Documents" / "old.m3u"));
  // The file lies outside the root, so the test removes it itself.
  std::filesystem::remove(root_.parent_path() / (root_.filename().string() + "-outside"));

  // Nor through a link that leads out of the root.
  const std::filesystem::path music = root_.string() + "-music";
  std::filesystem::create_directories(music);
  std::ofstream(music / "song.mp3") << "x";
  std::filesystem::create_symlink(music, root_ / "Music");
  EXPECT_FALSE(MusicHelper::FileExists(BString(u"\\Music\\song.mp3")));
  MusicHelper::DeleteFile(BString(u"\\Music\\song.mp3"));
  EXPECT_TRUE(std::filesystem::exists(music / "song.mp3"));
  std::filesystem::remove_all(music);
}

}  // namespace
