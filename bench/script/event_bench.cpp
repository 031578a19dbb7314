// Firing events against the plain baselines, in the same run:
//  - an event with 1, 10 and 100 native member handlers against a vector of
//    std::function called in a loop;
//  - one Lua handler called through an event against a raw lua_pcall of the
//    same function with the same argument.
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/common/ratio_reporter.h"

#include "foundation/script/event.h"
#include "platform/lua/state.h"

namespace {

struct Counter {
  void Add(int value) { total += value; }
  long total = 0;
};

void Native_Event(benchmark::State& run) {
  std::vector<Counter> counters(static_cast<std::size_t>(run.range(0)));
  calvane::event<void(int)> ev;
  for (Counter& counter : counters) ev.ConnectMember(&counter, &Counter::Add);
  for (auto _ : run) ev.Invoke(1);
  benchmark::DoNotOptimize(counters.front().total);
}

void Native_Functions(benchmark::State& run) {
  std::vector<Counter> counters(static_cast<std::size_t>(run.range(0)));
  std::vector<std::function<void(int)>> handlers;
  for (Counter& counter : counters) handlers.emplace_back([&counter](int value) { counter.Add(value); });
  for (auto _ : run) {
    for (auto& handler : handlers) handler(1);
  }
  benchmark::DoNotOptimize(counters.front().total);
}

constexpr const char* kHandler = "total = 0 function handler(v) total = total + v end";

void Lua_Event(benchmark::State& run) {
  lua_State* L = CreateLuaState();
  luaL_dostring(L, kHandler);
  calvane::event<void(int)> ev;
  lua_getglobal(L, "handler");
  ev.Connect(LuaObject::FromStack(L, -1));
  lua_pop(L, 1);
  for (auto _ : run) ev.Invoke(1);
  CloseLuaState(L);
}

void Lua_RawPcall(benchmark::State& run) {
  lua_State* L = CreateLuaState();
  luaL_dostring(L, kHandler);
  for (auto _ : run) {
    lua_getglobal(L, "handler");
    lua_pushnumber(L, 1);
    lua_pcall(L, 1, 0, 0);
  }
  CloseLuaState(L);
}

BENCHMARK(Native_Event)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(Native_Functions)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(Lua_Event);
BENCHMARK(Lua_RawPcall);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv,
      {
          {"event / std::function vector, 1 handler", "Native_Event/1", "Native_Functions/1"},
          {"event / std::function vector, 10 handlers", "Native_Event/10", "Native_Functions/10"},
          {"event / std::function vector, 100 handlers", "Native_Event/100", "Native_Functions/100"},
          {"Lua handler through an event / raw lua_pcall", "Lua_Event", "Lua_RawPcall"},
      });
}
