// Icons: the shell icon's mask turned into alpha inside a bitmap file, and
// where each kind of item takes its icon from.
#include <gtest/gtest.h>

#include "platform/shell/test_control.h"
#include "services/launcher/icon_image.h"
#include "tests/services/launcher/launcher_fixture.h"

namespace {

using namespace Qor::Services::Launcher;

// A 2 x 2 icon: red, green / blue, white; the mask marks the chosen pixels transparent.
shell::FileIcon TestIcon(std::vector<std::uint32_t> mask) {
  return {2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, std::move(mask)};
}

// Alpha of the pixel at (x, y) counted from the top of the picture.
std::uint8_t AlphaAt(const molvo::Image& image, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t row = image.GetHeight() - 1 - y;  // the engine keeps rows bottom-up
  return image.GetPixels()[(row * image.GetWidth() + x) * 4 + 3];
}

TEST(IconImageTest, TheMaskBecomesAlphaInABitFieldBitmap) {
  const auto file = WrapIconAsBitmap(TestIcon({0, 0x00000001, 0xFF000000, 0x00FFFFFF}), 2, 2);
  ASSERT_EQ(file.size(), 66u + 16u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[2], 82);   // file size
  EXPECT_EQ(file[10], 66);  // pixel offset
  EXPECT_EQ(file[30], 3);   // bit fields

  const IconPtr image = CreateImageFromIcon(TestIcon({0, 0x00000001, 0xFF000000, 0x00FFFFFF}), 2, 2);
  ASSERT_TRUE(image);
  EXPECT_EQ(AlphaAt(*image, 0, 0), 255);
  EXPECT_EQ(AlphaAt(*image, 1, 0), 0);
  EXPECT_EQ(AlphaAt(*image, 0, 1), 255);  // only the low 24 bits of the mask count
  EXPECT_EQ(AlphaAt(*image, 1, 1), 0);
  EXPECT_EQ(image->GetPixels()[((1 * 2) + 0) * 4 + 0], 0xFF);  // top-left stays red

  const IconPtr opaque = CreateImageFromIcon(TestIcon({0, 0, 0, 0}), 32, 32);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->GetWidth(), 32u);
  for (std::size_t at = 3; at < opaque->GetPixels().size(); at += 4) ASSERT_EQ(opaque->GetPixels()[at], 255);

  const IconPtr clear = CreateImageFromIcon(TestIcon({1, 1, 1, 1}), 2, 2);  // fully transparent stays so
  ASSERT_TRUE(clear);
  for (std::size_t at = 3; at < clear->GetPixels().size(); at += 4) EXPECT_EQ(clear->GetPixels()[at], 0);

  EXPECT_FALSE(CreateImageFromIcon(shell::FileIcon{2, 2, {1, 2}, {0, 0}}, 2, 2));
}

TEST_F(LauncherTest, ItemsTakeTheirIconFromThePictureOrTheShell) {
  shell::testing::SetFileIcon(u"\\Windows\\calc.exe", TestIcon({0, 0, 0, 0}));
  const auto bitmap = WrapIconAsBitmap(TestIcon({0, 0, 0, 0}), 4, 4);
  WriteFile("Windows/calc.bmp", std::string(bitmap.begin(), bitmap.end()));

  ProgramItem program;
  EXPECT_FALSE(program.LoadIcon());  // neither path
  program.Path = u"\\Windows\\calc.exe";
  EXPECT_TRUE(program.LoadIcon());
  ASSERT_TRUE(program.GetIcon());
  EXPECT_EQ(program.GetIcon()->GetWidth(), 32u);
  EXPECT_FALSE(ProgramItem(program).GetIcon());  // a copy starts without an icon

  program.SetIcon(nullptr);
  program.IconPath = u"\\Windows\\calc.bmp";
  EXPECT_TRUE(program.LoadIcon());
  ASSERT_TRUE(program.GetIcon());
  EXPECT_EQ(program.GetIcon()->GetWidth(), 4u);

  CompositeItem missing;
  missing.IconPath = u"\\Windows\\none.png";
  EXPECT_FALSE(missing.LoadIcon());
  EXPECT_FALSE(missing.GetIcon());

  ProgramFolderItem noShellIcon(u"Notes", u"\\Windows\\Start Menu\\Notes.lnk");
  EXPECT_TRUE(noShellIcon.LoadIcon());
  EXPECT_FALSE(noShellIcon.GetIcon());
  EXPECT_FALSE(ProgramFolderItem().LoadIcon());
  EXPECT_FALSE(LumvikItem().LoadIcon());
  shell::testing::ResetFileIcons();
}

}  // namespace
