// The registry kinds: which subkey lands in which entry, stale entries, and
// the program launcher finding a moved shortcut and writing it back.
#include <gtest/gtest.h>

#include "platform/debug/debug_output.h"
#include "services/launcher/registry_builders.h"
#include "tests/services/launcher/launcher_fixture.h"

namespace {

using namespace Qor::Services::Launcher;

// Leading blanks and a plus sign are accepted and reading stops at the first character that is no
// digit, so "5x" gives 5. No digits, a negative number and one too large for 32 bits all give -1.
TEST(SubkeyNumberTest, ReadsNamesTheWayPercentDDoes) {
  const struct {
    std::u16string name;
    std::int32_t number;
  } cases[] = {{u"0", 0},  {u"7", 7},   {u"03", 3}, {u" 12", 12}, {u"5x", 5},          {u"+4", 4},
               {u"x", -1}, {u"-1", -1}, {u"", -1},  {u"-", -1},   {u"99999999999", -1}};
  for (const auto& c : cases) EXPECT_EQ(ParseSubkeyNumber(c.name), c.number) << text::Utf16ToUtf8(c.name);
}

// The list gets one entry per subkey and the subkey's number is its position. With three subkeys
// the valid positions are 0 to 2, whatever order the keys were added in.
TEST_F(LauncherTest, ASubkeyGoesToItsNumberOnlyWhenBelowTheSubkeyCount) {
  AddEntry(kProgramSource, u"0", u"\\Windows\\a.exe", u"A");
  AddEntry(kProgramSource, u"7", u"\\Windows\\h.exe", u"H");
  AddEntry(kProgramSource, u"1", u"\\Windows\\b.exe", u"B");
  LaunchItemList<ProgramItem> items;
  ASSERT_TRUE(ProgramBuilder()(items));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Name, u"A");
  EXPECT_EQ(items[0]->Index, 0);
  EXPECT_EQ(items[1]->Name, u"B");
  EXPECT_EQ(items[1]->Path, u"\\Windows\\b.exe");
  EXPECT_EQ(items[2]->Index, -1);  // "7" is not below 3
  EXPECT_EQ(items[2]->Name.length(), 0);
}

// Skipped names still count towards the size. Four subkeys make four entries, so "03" is read as 3
// and just fits, while "x" and "-1" leave positions 1 and 2 blank with Index -1.
TEST_F(LauncherTest, NamesThatAreNoEntryNumberAreSkipped) {
  AddEntry(kProgramSource, u"x", u"\\Windows\\x.exe", u"X");
  AddEntry(kProgramSource, u"-1", u"\\Windows\\m.exe", u"M");
  AddEntry(kProgramSource, u"03", u"\\Windows\\c.exe", u"C");
  AddEntry(kProgramSource, u"0", u"\\Windows\\z.exe", u"Z");
  LaunchItemList<ProgramItem> items;
  ASSERT_TRUE(ProgramBuilder()(items));
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0]->Name, u"Z");
  EXPECT_EQ(items[3]->Name, u"C");
  EXPECT_EQ(items[3]->Index, 3);
  EXPECT_EQ(items[1]->Index, -1);
  EXPECT_EQ(items[2]->Index, -1);
}

TEST_F(LauncherTest, EntryTwelveBelongsToTheProgramLauncherButNotToTheOperatorList) {
  // Thirteen subkeys, 0 to 12, go into both sources, so the difference below comes from the
  // builders and not from the data.
  for (int n = 0; n < 13; ++n) {
    const std::u16string name = text::Utf8ToUtf16(std::to_string(n));
    AddEntry(kCompositeSource, name, u"", u"L" + name);
    AddEntry(kOperatorSource, name, u"", u"O" + name);
  }
  LaunchItemList<CompositeItem> launcher;
  LaunchItemList<OperatorItem> operatorItems;
  ASSERT_TRUE(CompositeBuilder()(launcher));
  ASSERT_TRUE(OperatorBuilder()(operatorItems));
  ASSERT_EQ(launcher.size(), 13u);
  EXPECT_EQ(launcher[12]->Name, u"L12");
  // The operator list is sized by the subkey count as well, but it fills positions 0 to 11 only;
  // the thirteenth entry stays blank.
  ASSERT_EQ(operatorItems.size(), 13u);
  EXPECT_EQ(operatorItems[11]->Name, u"O11");
  EXPECT_EQ(operatorItems[12]->Index, -1);
}

TEST_F(LauncherTest, ProgramsKeepStaleEntriesWhileTheLauncherStartsOver) {
  // Entry 1 is not read again ("x" is no number): the program list keeps its
  // earlier contents there, the launcher list starts from scratch.
  for (const char16_t* source : {kProgramSource, kCompositeSource}) {
    AddEntry(source, u"0", u"", u"A");
    AddEntry(source, u"x", u"", u"X");
  }
  // Three earlier items against two subkeys: both builders must also shrink the list to two.
  auto programs = DefaultItems<ProgramItem>(3);
  auto launcher = DefaultItems<CompositeItem>(3);
  // Position 1 is marked the same way in both lists, and no subkey fills it, so what stands there
  // afterwards shows whether a builder reuses the old items.
  programs[1]->Name = launcher[1]->Name = u"stale";
  programs[1]->Index = launcher[1]->Index = 1;
  ASSERT_TRUE(ProgramBuilder()(programs));
  ASSERT_TRUE(CompositeBuilder()(launcher));
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[0]->Name, u"A");
  EXPECT_EQ(programs[1]->Name, u"stale");
  EXPECT_EQ(programs[1]->Index, 1);
  ASSERT_EQ(launcher.size(), 2u);
  EXPECT_EQ(launcher[0]->Name, u"A");
  EXPECT_EQ(launcher[1]->Index, -1);
  EXPECT_EQ(launcher[1]->Name.length(), 0);
}

TEST_F(LauncherTest, AMissingSourceAnswersFalseAndLeavesTheList) {
  auto programs = DefaultItems<ProgramItem>(2);
  programs[1]->Name = u"kept";
  // The answer is the caller's sign that nothing was read; the size and contents are those from
  // before the call.
  EXPECT_FALSE(ProgramBuilder()(programs));
  ASSERT_EQ(programs.size(), 2u);
  EXPECT_EQ(programs[1]->Name, u"kept");
}

TEST_F(LauncherTest, TheLauncherFindsAMovedShortcutAndWritesItBack) {
  // Two shortcuts carry the wanted name. The one in the debug tools folder must be passed over, so
  // there is one right answer for the search.
  WriteFile("Windows/Start Menu/Programs/Qor Debug Tools/Notes.lnk", "/bin/true\n");
  WriteFile("Windows/Start Menu/Programs/Tools/Notes.lnk", "/bin/true\n");
  // The stored path names a file that the test does not create, which is what starts the search by
  // file name.
  AddEntry(kCompositeSource, u"0", u"\\Windows\\Start Menu\\Notes.lnk", u"Notes");
  // The flag is set to see that the entry's other values are still read when its path has to be
  // replaced.
  Lumvik::Services::RegistryKey(winreg::HKEY_LOCAL_MACHINE, BString(kCompositeSource) + u"\\0")
      .SetDWORD(u"IsReadOnly", 1);
  debugout::DebugOutputCapture trace;
  LaunchItemList<CompositeItem> launcher;
  ASSERT_TRUE(CompositeBuilder()(launcher));
  ASSERT_EQ(launcher.size(), 1u);
  const std::u16string moved = u"\\Windows\\Start Menu\\Programs\\Tools\\Notes.lnk";
  EXPECT_EQ(launcher[0]->Path, moved.c_str());
  EXPECT_TRUE(launcher[0]->ReadOnly);
  EXPECT_EQ(ReadEntry(kCompositeSource, u"0", u"Path"), moved);
  EXPECT_NE(trace.Text().find("[ProgramLauncher Read] Write Link = "), std::string::npos) << trace.Text();

  // The second read starts from the path that was written back. It finds the file at once, so the
  // trace holds no complaint about a missing one.
  trace.Clear();
  ASSERT_TRUE(CompositeBuilder()(launcher));
  EXPECT_EQ(launcher[0]->Path, moved.c_str());
  EXPECT_EQ(trace.Text().find("does not exist"), std::string::npos) << trace.Text();
}

TEST_F(LauncherTest, TheShortcutSearchSkipsTheDebugToolsFolderAndFolderLinks) {
  WriteFile("Windows/Start Menu/Programs/Qor Debug Tools/Hidden.lnk");
  // This file can be reached from the Start Menu only through a folder link, so finding it would
  // mean that links are followed.
  WriteFile("outside/Linked.lnk");
  std::filesystem::create_directory_symlink(root_ / "outside", root_ / "Windows/Start Menu/Programs/link");
  std::filesystem::create_directory_symlink(root_ / "Windows/Start Menu", root_ / "Windows/Start Menu/Programs/loop");
  CompositeItem item;
  EXPECT_FALSE(FindShortcut(item, u"Hidden.lnk", u"\\Windows\\Start Menu"));
  EXPECT_FALSE(FindShortcut(item, u"Linked.lnk", u"\\Windows\\Start Menu"));
  // A failed search leaves the item's path as it was, here empty.
  EXPECT_EQ(item.Path.length(), 0);
}

TEST_F(LauncherTest, AnOperatorProgramThatMovedIsLookedForInThePrograms) {
  AddEntry(kOperatorSource, u"0", u"\\Storage\\Gone\\Shop.lnk", u"Shop");
  AddEntry(kOperatorSource, u"1", u"Care.lnk", u"Care");
  LaunchItemList<OperatorItem> items;
  ASSERT_TRUE(OperatorBuilder()(items));
  ASSERT_EQ(items.size(), 2u);
  // The part of the old path from its last backslash, "\Shop.lnk", is put behind the programs
  // folder. The test creates no such file, so the new path is given without one being there.
  EXPECT_EQ(items[0]->Path, u"\\Windows\\Start Menu\\Programs\\Shop.lnk");
  EXPECT_EQ(items[1]->Path, u"\\Windows\\Start Menu\\ProgramsCare.lnk");  // the whole Path, as it stands
  // The new path lives in the item alone. Unlike the program launcher, the operator list does not
  // write it back.
  EXPECT_EQ(ReadEntry(kOperatorSource, u"0", u"Path"), u"\\Storage\\Gone\\Shop.lnk");
}

}  // namespace
