// A test movie's Lua state with the core module open, over the small shell
// of tests/support/shell_fixture.h; scripts run with Script and their
// globals read back with Value.
#pragma once

#include <string>

#include "swig/core/core_module.h"
#include "tests/support/lua_script.h"
#include "tests/support/shell_fixture.h"

class CoreModuleTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    L = movie_->GetLuaState();
    ASSERT_TRUE(L);
    lua_pushcfunction(L, Lumvik::Bindings::Open);
    lua_call(L, 0, 0);
  }
  std::string Script(const std::string& code) { return swigtest::RunLua(L, code); }
  std::string Value(const char* name) { return swigtest::Global(L, name); }

  lua_State* L = nullptr;
};
