/*
 * Exercises finding, deleting, moving and measuring files on a real folder tree. The fixture
 * writes and reads files through host paths under root_, while the calls under test take backslash
 * paths that lead to the same tree, so each result can be checked on disk independently.
 */
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "services/io/file_operation.h"
#include "tests/support/device_root.h"

namespace Lumvik::IO {
namespace {

class FileOperationTest : public lumvik_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    std::filesystem::create_directories(root_ / "Folder");
  }
  void Write(const char* name, const std::string& content) { std::ofstream(root_ / name, std::ios::binary) << content; }
  std::string Read(const char* name) {
    std::ifstream file(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  void MakeReadOnly(const char* name) { ::chmod((root_ / name).c_str(), 0444); }
  FileOperation files_;
};

TEST_F(FileOperationTest, FindFileIsFalseOnlyForAFileMissingFromAnExistingFolder) {
  Write("Folder/here.txt", "x");
  EXPECT_TRUE(files_.FindFile(u"\\Folder\\here.txt"));
  EXPECT_TRUE(files_.FindFile(u"\\folder\\HERE.TXT"));  // names match without regard to case
  EXPECT_FALSE(files_.FindFile(u"\\Folder\\missing.txt"));
  EXPECT_TRUE(files_.FindFile(u"\\NoFolder\\missing.txt"));  // the platform reports a missing path, not file
  EXPECT_TRUE(files_.FindFile(u"\\Folder"));
}

TEST_F(FileOperationTest, DelFileClearsReadOnlyFirstAndDelDirTakesOnlyEmptyFolders) {
  Write("Folder/locked.txt", "x");
  MakeReadOnly("Folder/locked.txt");
  // The folder still holds locked.txt, so it stays. The same call succeeds once the file is
  // deleted, and fails again when the folder itself is gone.
  EXPECT_FALSE(files_.DelDir(u"\\Folder"));
  EXPECT_TRUE(files_.DelFile(u"\\Folder\\locked.txt"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "Folder/locked.txt"));
  EXPECT_FALSE(files_.DelFile(u"\\Folder\\locked.txt"));
  EXPECT_TRUE(files_.DelDir(u"\\Folder"));
  EXPECT_FALSE(files_.DelDir(u"\\Folder"));
  EXPECT_FALSE(files_.DelFile(u"\\..\\outside.txt"));
}

TEST_F(FileOperationTest, MoveReplacesTheDestinationOnlyWhenTheSourceIsThere) {
  Write("new.txt", "new");
  Write("old.txt", "old");
  MakeReadOnly("old.txt");
  // The destination is read-only and is replaced all the same.
  EXPECT_TRUE(files_.Move(u"\\new.txt", u"\\old.txt"));
  EXPECT_EQ(Read("old.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists(root_ / "new.txt"));
  // A failed move keeps the destination.
  EXPECT_FALSE(files_.Move(u"\\new.txt", u"\\old.txt"));
  EXPECT_EQ(Read("old.txt"), "new");
  // The target folder does not exist, and the source must survive the failed move under its old
  // name.
  EXPECT_FALSE(files_.Move(u"\\old.txt", u"\\NoFolder\\old.txt"));
  EXPECT_EQ(Read("old.txt"), "new");
  EXPECT_TRUE(files_.Move(u"\\old.txt", u"\\Folder\\moved.txt"));
  EXPECT_EQ(Read("Folder/moved.txt"), "new");
}

TEST_F(FileOperationTest, FileSizeAnswersTheWholeSizeOrMinusOne) {
  Write("big.bin", std::string(40000, 'b'));
  Write("empty.bin", "");
  // FileSize also prints, so capturing starts before the first call; the text is compared exactly,
  // down to the space before the last line break.
  testing::internal::CaptureStdout();
  // 40000 is above 32767, so a size cut to a signed 16-bit value would show up as -25536.
  EXPECT_EQ(files_.FileSize(u"\\big.bin"), 40000);
  EXPECT_EQ(files_.FileSize(u"\\empty.bin"), 0);
  // -1 keeps a missing file apart from an empty one, which answers 0.
  EXPECT_EQ(files_.FileSize(u"\\missing.bin"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "File Size: 40000\r\nFile Size: 0\r\nfile handle is invalid NULL \r\n");
}

}  // namespace
}  // namespace Lumvik::IO
