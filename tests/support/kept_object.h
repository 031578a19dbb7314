// The lifetime cases of a module's script test: a script keeps an object,
// the object's source is changed or dropped, the garbage is collected, and
// the kept object is used; the use gives a value or a clean error. Each
// module lists its cases in one table. Runs on the test's thread.
#pragma once

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/lua_script.h"

namespace swigtest {

struct KeptCase {
  const char* keep;      // keeps the object in a global
  const char* change;    // changes or drops its source; may be ""
  const char* use;       // an expression on what was kept
  const char* expected;  // tostring of its value, or "error: " and the message it raises
};

// Native work of a test around the script's change (the shell changing the
// source itself, a wait for a completion, a store changed behind the
// script's back, posted work run); either may be empty.
struct NativeSteps {
  std::function<void()> afterKeep = {};
  std::function<void()> afterChange = {};
};

// What `use` gives after the garbage is collected, as KeptCase::expected.
inline std::string UseKept(lua_State* L, const std::string& use) {
  const std::string error = RunLua(L,
                                   "collectgarbage(); collectgarbage()\n"
                                   "local ok, value = pcall(function() return " +
                                       use +
                                       " end)\n"
                                       "used = ok and tostring(value) or 'error: ' .. tostring(value)");
  return error.empty() ? Global(L, "used") : "script: " + error;
}

inline void ExpectKept(lua_State* L, const KeptCase& c, const NativeSteps& steps = {}) {
  SCOPED_TRACE(std::string(c.keep) + "\n-- then --\n" + c.change);
  ASSERT_EQ(RunLua(L, c.keep), "");
  if (steps.afterKeep) steps.afterKeep();
  ASSERT_EQ(RunLua(L, c.change), "");
  if (steps.afterChange) steps.afterChange();
  EXPECT_EQ(UseKept(L, c.use), c.expected);
}

inline void ExpectKept(lua_State* L, std::initializer_list<KeptCase> cases, const NativeSteps& steps = {}) {
  for (const KeptCase& c : cases) ExpectKept(L, c, steps);
}

// A case of a parameterized test, named with letters and digits; the test
// reads `nativeChange` to pick what it changes behind the script's back.
struct NamedKeptCase {
  const char* name;
  KeptCase kept;
  int nativeChange = 0;
};

inline void PrintTo(const NamedKeptCase& c, std::ostream* out) { *out << c.name; }

// The case's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string KeptCaseName(const ::testing::TestParamInfo<NamedKeptCase>& info) { return info.param.name; }

}  // namespace swigtest
