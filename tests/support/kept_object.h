// The lifetime cases of a module's script test: a script keeps an object in
// the global `kept`, the object's source is changed or dropped, the garbage
// is collected, and the kept object is used. Each module's test lists its
// cases in one table.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/lua_script.h"

namespace swigtest {

struct KeptObjectCase {
  const char* name;      // the case's test name (letters and digits)
  const char* keep;      // sets `kept`
  const char* change;    // changes or drops its source; may be empty
  const char* use;       // an expression on `kept`
  const char* expected;  // its value as tostring gives it, or "error: " and the message
  int storeChange = 0;   // what the module's test changes behind the script's back (0: nothing)
};

inline void PrintTo(const KeptObjectCase& c, std::ostream* out) { *out << c.name; }

// The case's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string KeptObjectCaseName(const ::testing::TestParamInfo<KeptObjectCase>& info) {
  return info.param.name;
}

// Collects twice, then evaluates `use`.
inline std::string UseAfterCollecting(lua_State* L, const std::string& use) {
  const std::string error = RunLua(L,
                                   "collectgarbage(); collectgarbage()\n"
                                   "local ok, value = pcall(function() return " +
                                       use +
                                       " end)\n"
                                       "used = ok and tostring(value) or 'error: ' .. tostring(value)");
  return error.empty() ? Global(L, "used") : "script: " + error;
}

// Runs the case: keep, the script's change, `changeStore(storeChange)` (which
// also lets posted work run), then the use after collecting.
template <class ChangeStore>
void ExpectKeptObjectCase(lua_State* L, const KeptObjectCase& c, ChangeStore&& changeStore) {
  ASSERT_EQ(RunLua(L, c.keep), "");
  ASSERT_EQ(RunLua(L, c.change), "");
  changeStore(c.storeChange);
  EXPECT_EQ(UseAfterCollecting(L, c.use), c.expected);
}

}  // namespace swigtest
