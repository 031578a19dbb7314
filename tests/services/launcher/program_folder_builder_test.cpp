// The Start Menu list: what is listed, what is skipped, the order, and a
// folder link loop that must not trap the scan.
#include <gtest/gtest.h>

#include "services/launcher/program_folder_builder.h"
#include "tests/services/launcher/launcher_fixture.h"

namespace {

using namespace Qor::Services::Launcher;

// Reduces the items to their names in list order, so one comparison checks content, order and
// count together.
std::vector<std::string> Names(const LaunchItemList<ProgramFolderItem>& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(text::Utf16ToUtf8(item->Name.view()));
  return names;
}

TEST_F(LauncherTest, TheStartMenuListsItsFilesByNameInCodeUnitOrder) {
  WriteFile("Windows/Start Menu/Programs/Notes.lnk");
  WriteFile("Windows/Start Menu/Programs/Games/alpha.lnk");
  WriteFile("Windows/Start Menu/Zeta.lnk");
  WriteFile("Windows/Start Menu/readme.txt");
  WriteFile("Windows/Start Menu/ab");  // too short to lose an extension: shown whole
  WriteFile("Windows/Start Menu/Icon.LNK");
  WriteFile("Windows/Start Menu/Programs/.secret.lnk");
  WriteFile("Windows/Start Menu/Programs/Qor Debug Tools/Trace.lnk");
  WriteFile("Windows/Start Menu/Programs/qor debug tools/Other.lnk");  // another spelling is scanned
  // The link makes the Start Menu contain itself, so a scan that followed it would not end or
  // would list files twice. The file link Yak.lnk is listed like a plain file.
  std::filesystem::create_directory_symlink(root_ / "Windows/Start Menu", root_ / "Windows/Start Menu/Programs/loop");
  std::filesystem::create_symlink(root_ / "Windows/Start Menu/Zeta.lnk", root_ / "Windows/Start Menu/Yak.lnk");

  // Starts with four blank items, which must not survive among the seven results.
  auto items = DefaultItems<ProgramFolderItem>(4);
  ASSERT_TRUE(ProgramFolderBuilder()(items));
  // Capitals come before small letters in code unit order, so "Zeta" stands before "ab", and "ab"
  // before "alpha" because b is less than l. Icon, .secret and Trace are absent.
  EXPECT_EQ(Names(items), (std::vector<std::string>{"Notes", "Other", "Yak", "Zeta", "ab", "alpha", "readme"}));
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->Index, static_cast<std::int32_t>(i));
  EXPECT_EQ(items[0]->Path, u"\\Windows\\Start Menu\\Programs\\Notes.lnk");
  EXPECT_EQ(items[5]->Path, u"\\Windows\\Start Menu\\Programs\\Games\\alpha.lnk");
}

TEST_F(LauncherTest, ADeviceWithoutAStartMenuListsNothing) {
  auto items = DefaultItems<ProgramFolderItem>(2);
  // An empty result still counts as success here, unlike a missing registry source, which answers
  // false.
  EXPECT_TRUE(ProgramFolderBuilder()(items));
  EXPECT_TRUE(items.empty());
}

}  // namespace
