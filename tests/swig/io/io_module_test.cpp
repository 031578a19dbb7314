// Page scripts using "io_svc": its constants and file operations.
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

using IoModuleTest = lumvik_test::DeviceRootTest;

TEST_F(IoModuleTest, ConstantsAndFileOperations) {
  std::ofstream(root_ / "big.bin", std::ios::binary) << std::string(40000, 'b');
  lua_State* L = CreateLuaState();
  Lumvik::PreloadScriptModule(L, "io_svc", Lumvik::Bindings::kIoModule.open);
  ASSERT_EQ(RunLua(L,
                   "require 'io_svc'\n"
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
  CloseLuaState(L);
}

}  // namespace
