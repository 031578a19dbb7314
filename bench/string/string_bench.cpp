// BString against std::u16string on the same work: copying, appending,
// comparing and searching. Each pair runs as "<op>/BString" and
// "<op>/u16string"; a summary prints BString's time as a ratio of the baseline.
#include "bench/common/ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>

#include "foundation/string/bstring.h"

namespace {

// The text is the same on every run. As 7 and 26 share no factor, it steps through all 26 letters
// before repeating: a, h, o, v, c and so on, all within a to z.
std::u16string Text(std::size_t length) {
  std::u16string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(u'a' + (i * 7) % 26);
  return text;
}

template <class S>
S Make(const std::u16string& text) {
  if constexpr (std::is_same_v<S, BString>) {
    return BString(text.data(), static_cast<std::int32_t>(text.size()));
  } else {
    return text;
  }
}

template <class S>
void Copy(benchmark::State& state) {
  // Built before the loop, so the timing covers only the copy and its destruction.
  const S source = Make<S>(Text(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) {
    S copy(source);
    benchmark::DoNotOptimize(copy);
  }
}

template <class S>
void AppendUnits(benchmark::State& state) {
  for (auto _ : state) {
    // Starts empty in every iteration with nothing reserved, so the cost of growing to 1000 units
    // is part of the time.
    S text;
    for (int i = 0; i < 1000; ++i) text += static_cast<char16_t>(u'a' + i % 26);
    benchmark::DoNotOptimize(text);
  }
}

template <class S>
void AppendText(benchmark::State& state) {
  // 24 units appended 100 times give 2400 units per iteration.
  const S piece = Make<S>(Text(24));
  for (auto _ : state) {
    S text;
    for (int i = 0; i < 100; ++i) text += piece;
    benchmark::DoNotOptimize(text);
  }
}

template <class S>
void CompareEqual(benchmark::State& state) {
  const std::u16string text = Text(static_cast<std::size_t>(state.range(0)));
  const S a = Make<S>(text);
  const S b = Make<S>(text);  // equal text in another buffer
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
}

template <class S>
void CompareLess(benchmark::State& state) {
  std::u16string text = Text(static_cast<std::size_t>(state.range(0)));
  const S a = Make<S>(text);
  // One past z is above every letter Text yields, so the texts first differ at their last unit and
  // a < b holds. A plain z would not do: at length 64 the last letter is (63 * 7) % 26 = 25,
  // already z. Needs a length of at least 1.
  text.back() = u'z' + 1;
  const S b = Make<S>(text);
  for (auto _ : state) benchmark::DoNotOptimize(a < b);
}

template <class S>
void Find(benchmark::State& state) {
  std::u16string text = Text(static_cast<std::size_t>(state.range(0)));
  const std::u16string needle = u"needle!!";
  // Text never yields an exclamation mark, so the only match is at the end: for length 64, at
  // index 64 of 72 units.
  text += needle;
  const S haystack = Make<S>(text);
  for (auto _ : state) benchmark::DoNotOptimize(haystack.find(needle.c_str()));
}

// The variadic part is a chain of calls such as ->Arg(8) put after Name, and may be empty. The
// last semicolon is left to the use.
#define LUMVIK_PAIR(name, ...)                                           \
  BENCHMARK_TEMPLATE(name, BString)->Name(#name "/BString") __VA_ARGS__; \
  BENCHMARK_TEMPLATE(name, std::u16string)->Name(#name "/u16string") __VA_ARGS__

LUMVIK_PAIR(Copy, ->Arg(8)->Arg(64)->Arg(1024));
LUMVIK_PAIR(AppendUnits, );
LUMVIK_PAIR(AppendText, );
LUMVIK_PAIR(CompareEqual, ->Arg(64)->Arg(1024));
LUMVIK_PAIR(CompareLess, ->Arg(64)->Arg(1024));
LUMVIK_PAIR(Find, ->Arg(64)->Arg(1024));

}  // namespace

int main(int argc, char** argv) {
  // The names must equal the registered ones: the macro's name, then the Arg value, as in
  // Copy/BString/8.
  return bench::RunWithRatios(
      argc, argv,
      {
          {"BString / u16string, Copy 8", "Copy/BString/8", "Copy/u16string/8"},
          {"BString / u16string, Copy 64", "Copy/BString/64", "Copy/u16string/64"},
          {"BString / u16string, Copy 1024", "Copy/BString/1024", "Copy/u16string/1024"},
          {"BString / u16string, AppendUnits", "AppendUnits/BString", "AppendUnits/u16string"},
          {"BString / u16string, AppendText", "AppendText/BString", "AppendText/u16string"},
          {"BString / u16string, CompareEqual 64", "CompareEqual/BString/64", "CompareEqual/u16string/64"},
          {"BString / u16string, CompareEqual 1024", "CompareEqual/BString/1024", "CompareEqual/u16string/1024"},
          {"BString / u16string, CompareLess 64", "CompareLess/BString/64", "CompareLess/u16string/64"},
          {"BString / u16string, CompareLess 1024", "CompareLess/BString/1024", "CompareLess/u16string/1024"},
          {"BString / u16string, Find 64", "Find/BString/64", "Find/u16string/64"},
          {"BString / u16string, Find 1024", "Find/BString/1024", "Find/u16string/1024"},
      });
}
