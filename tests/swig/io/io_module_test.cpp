// Page scripts using "io_svc": its constants and file operations.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/launch/script_modules.h"
#include "platform/lua/state.h"
#include "swig/io/io_module.h"
#include "tests/support/device_root.h"
#include "tests/support/lua_script.h"

namespace {

using swigtest::ExpectGlobals;
using swigtest::RunLua;

// Exercises the io_svc file operations from Lua on real files in the fixture's device root.
// Scripts name files with a leading backslash, which stands for that root, and leave their results
// in globals that are compared as strings. Files are prepared from C++ first, and the link test
// also inspects the disk afterwards.
class IoModuleTest : public lumvik_test::DeviceRootTest {
 protected:
  void SetUp() override {
    DeviceRootTest::SetUp();
    L = CreateLuaState();
    Lumvik::PreloadScriptModule(L, "io_svc", Lumvik::Bindings::kIoModule.open);
    ASSERT_EQ(RunLua(L, "require 'io_svc'"), "");
  }
  void TearDown() override {
    // The Lua state goes first, so bound objects left in it are finalised before the device root
    // is taken down.
    CloseLuaState(L);
    DeviceRootTest::TearDown();
  }

  lua_State* L = nullptr;
};

TEST_F(IoModuleTest, ConstantsAndFileOperations) {
  std::ofstream(root_ / "big.bin", std::ios::binary) << std::string(40000, 'b');
  // The steps depend on their order: the size is read before the move, the old name must be gone
  // after it, and the delete uses the new name. A missing file has size -1, which keeps it
  // distinct from an empty one.
  ASSERT_EQ(RunLua(L,
                   "idle = TaskPriority_Idle\n"
                   "png = EncoderType_PNG\n"
                   "local files = FileOperation()\n"
                   "size = files:FileSize('\\\\big.bin')\n"
                   "missing = files:FileSize('\\\\none.bin')\n"
                   "found = files:FindFile('\\\\big.bin')\n"
                   "moved = files:Move('\\\\big.bin', '\\\\moved.bin')\n"
                   "gone = files:FindFile('\\\\big.bin')\n"
                   "deleted = files:DelFile('\\\\moved.bin')"),
            "");
  ExpectGlobals(L, {{"idle", "7"},
                    {"png", "4"},
                    {"size", "40000"},  // whole numbers cross exactly
                    {"missing", "-1"},
                    {"found", "true"},
                    {"moved", "true"},
                    {"gone", "false"},
                    {"deleted", "true"}});
}

// A link under the root that leads out of it takes no file operation there;
// one that stays under the root works as the folder it leads to.
TEST_F(IoModuleTest, FileOperationsStayUnderTheRoot) {
  // A sibling whose path begins with the root's own text, as /x-outside does beside /x. Comparing
  // paths as plain prefixes would wrongly count it as lying under the root.
  const std::filesystem::path outside = root_.string() + "-outside";
  std::filesystem::create_directories(outside / "folder");
  std::ofstream(outside / "victim.txt") << "kept";
  std::filesystem::create_directories(root_ / "real");
  std::ofstream(root_ / "real" / "a.txt") << "a";
  std::ofstream(root_ / "mine.txt") << "mine";
  // Two ways out are covered: a folder link, which is followed in the middle of a path, and a link
  // straight to a file.
  std::filesystem::create_symlink(outside, root_ / "out");
  std::filesystem::create_symlink(outside / "victim.txt", root_ / "victim-link");
  // The relative target is resolved from the link's own folder, so it leads to real under the
  // root.
  std::filesystem::create_symlink("real", root_ / "inside");
  // A move is tried in both directions because either end may lie outside: mine.txt must not get
  // out and victim.txt must not get in. The two delete results are joined, so falsefalse means
  // that both were refused.
  ASSERT_EQ(RunLua(L,
                   "local files = FileOperation()\n"
                   "deleted = tostring(files:DelFile('\\\\out\\\\victim.txt'))"
                   " .. tostring(files:DelFile('\\\\victim-link'))\n"
                   "removed = tostring(files:DelDir('\\\\out\\\\folder'))\n"
                   "movedOut = tostring(files:Move('\\\\mine.txt', '\\\\out\\\\planted.txt'))\n"
                   "movedIn = tostring(files:Move('\\\\out\\\\victim.txt', '\\\\taken.txt'))\n"
                   "inside = tostring(files:Move('\\\\inside\\\\a.txt', '\\\\inside\\\\b.txt'))"),
            "");
  ExpectGlobals(L, {{"deleted", "falsefalse"},
                    {"removed", "false"},
                    {"movedOut", "false"},
                    {"movedIn", "false"},
                    {"inside", "true"}});
  // A false result alone does not prove that nothing happened, so the disk is checked too. The
  // move through the inside link shows up as b.txt in the real folder.
  EXPECT_TRUE(std::filesystem::exists(outside / "victim.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(outside / "folder"));
  EXPECT_FALSE(std::filesystem::exists(outside / "planted.txt"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "mine.txt"));
  EXPECT_TRUE(std::filesystem::exists(root_ / "real" / "b.txt"));
  // This folder lies beside the root, not in it, so the test removes it itself.
  std::filesystem::remove_all(outside);
}

}  // namespace
