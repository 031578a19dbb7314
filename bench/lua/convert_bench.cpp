// Pushing and reading numbers and texts through the conversion layer, against
// the raw Lua calls on the same values. The *_Raw runs are the baseline.
#include <string>

#include "bench/common/ratio_reporter.h"

#include "platform/lua/convert.h"
#include "platform/lua/state.h"

namespace {

// Measures what a conversion layer adds to Lua stack traffic by pushing one value, reading it back
// and popping it in each round. Every benchmark owns a Lua state of its own through this struct,
// which closes it on scope exit, so no run inherits another's stack or garbage. Each round must
// leave the stack as it found it.
struct State {
  State() : L(CreateLuaState()) {}
  ~State() { CloseLuaState(L); }
  lua_State* L;
};

void Numbers_Convert(benchmark::State& run) {
  State s;
  int total = 0;
  for (auto _ : run) {
    luaconv::PushInteger(s.L, 40000);
    total += luaconv::ReadInteger<int>(s.L, -1);
    // Index -1 is the value just pushed. Without the pop the stack would grow by one slot per
    // iteration.
    lua_pop(s.L, 1);
  }
  // Using the sum after the loop keeps the compiler from dropping the reads.
  benchmark::DoNotOptimize(total);
}

void Numbers_Raw(benchmark::State& run) {
  State s;
  lua_Number total = 0;
  for (auto _ : run) {
    lua_pushnumber(s.L, 40000);
    total += lua_tonumber(s.L, -1);
    lua_pop(s.L, 1);
  }
  benchmark::DoNotOptimize(total);
}

const std::u16string kText16 = u"Lumvik://Home\\main.page?city=\u041C\u043E\u0441\u043A\u0432\u0430";
// The same text as kText16, already in UTF-8: 35 UTF-16 units against 41 bytes, since each of the
// six Cyrillic letters takes two. The raw run can thus hand over its bytes without converting
// them.
const std::string kText8 = "Lumvik://Home\\main.page?city=\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";

void Texts_Convert(benchmark::State& run) {
  State s;
  for (auto _ : run) {
    luaconv::PushText(s.L, kText16);
    std::u16string back = luaconv::ReadText(s.L, -1);
    benchmark::DoNotOptimize(back);
    lua_pop(s.L, 1);
  }
}

void Texts_Raw(benchmark::State& run) {
  State s;
  for (auto _ : run) {
    lua_pushlstring(s.L, kText8.data(), kText8.size());
    std::size_t length = 0;
    std::string back(lua_tolstring(s.L, -1, &length), length);
    benchmark::DoNotOptimize(back);
    lua_pop(s.L, 1);
  }
}

BENCHMARK(Numbers_Convert);
BENCHMARK(Numbers_Raw);
BENCHMARK(Texts_Convert);
BENCHMARK(Texts_Raw);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv,
                              {{"Numbers: conversion layer / raw Lua", "Numbers_Convert", "Numbers_Raw"},
                               {"Texts: conversion layer / raw Lua", "Texts_Convert", "Texts_Raw"}});
}
