// Loading libraries by name: the side-effect libraries, stand-in libraries
// registered by the test face, and the table's shared libraries of ours.
#include <gtest/gtest.h>

#include "platform/library/library.h"
#include "platform/library/test_control.h"

namespace {

using library::GetProcAddress;
using library::ProcAs;

int Seven() { return 7; }
int Twice(int value) { return 2 * value; }

TEST(LibraryTest, StandInsAnswerByNameOrdinalAndNameTable) {
  library::testing::TestControl libraries;
  libraries.AddFunction(u"feed.dll", u"Seven", &Seven);
  libraries.AddOrdinal(u"feed.dll", 3, &Twice);
  // The decorated name is an alias that leads to the function registered as Seven, so both names
  // must return 7.
  libraries.AddFunctionName(u"feed.dll", u"?Seven@@YAHXZ", u"Seven");

  // Registered in lower case and loaded in upper case: library names match without regard to case,
  // unlike the function names tested further down.
  const library::HMODULE feed = library::LoadLibrary(u"FEED.DLL");
  ASSERT_NE(feed, 0u);
  EXPECT_EQ(library::LoadLibrary(u"feed.dll"), feed);  // one module, two uses
  EXPECT_EQ(libraries.LoadedUses(u"feed.dll"), 2);

  EXPECT_EQ(ProcAs<int (*)()>(GetProcAddress(feed, u"Seven"))(), 7);
  EXPECT_EQ(ProcAs<int (*)()>(GetProcAddress(feed, u"?Seven@@YAHXZ"))(), 7);
  // The uint16_t type makes this a lookup by ordinal. Ordinal 3 is Twice, so 5 gives 10.
  EXPECT_EQ(ProcAs<int (*)(int)>(GetProcAddress(feed, std::uint16_t{3}))(5), 10);
  EXPECT_EQ(GetProcAddress(feed, u"seven"), nullptr);  // function names keep their case
  EXPECT_EQ(GetProcAddress(feed, std::uint16_t{4}), nullptr);

  // Each load needs its own free. Two loads allow two successful frees; the third is refused, and
  // the old handle then finds no functions.
  EXPECT_TRUE(library::FreeLibrary(feed));
  EXPECT_TRUE(library::FreeLibrary(feed));
  EXPECT_FALSE(library::FreeLibrary(feed));
  EXPECT_EQ(GetProcAddress(feed, u"Seven"), nullptr);
}

TEST(LibraryTest, UnknownOrFailedLibrariesLoadNothing) {
  library::testing::TestControl libraries;
  EXPECT_EQ(library::LoadLibrary(u"missing.dll"), 0u);
  // Zero is what a failed load returns, so a lookup on it must give null.
  EXPECT_EQ(GetProcAddress(0, u"Anything"), nullptr);

  libraries.AddLibrary(u"empty.dll");
  // With loads failing, even a registered library gives 0. The same names load once the switch is
  // off, so a failed attempt leaves nothing behind that blocks a later one.
  libraries.FailLoads(true);
  EXPECT_EQ(library::LoadLibrary(u"empty.dll"), 0u);
  EXPECT_EQ(library::LoadLibrary(u"WMA9ProDecoder.dll"), 0u);
  libraries.FailLoads(false);

  const library::HMODULE empty = library::LoadLibrary(u"empty.dll");
  ASSERT_NE(empty, 0u);
  EXPECT_EQ(GetProcAddress(empty, u"Anything"), nullptr);
  const library::HMODULE decoder = library::LoadLibrary(u"wma9prodecoder.dll");
  EXPECT_NE(decoder, 0u);
  EXPECT_EQ(GetProcAddress(decoder, u"Anything"), nullptr);
  EXPECT_TRUE(library::FreeLibrary(decoder));
  EXPECT_TRUE(library::FreeLibrary(empty));
}

TEST(LibraryTest, TableMapsANameToASharedLibraryOfOurs) {
  library::MapLibrary(u"Provider.dll", LUMVIK_SHARED_STAND_IN);
  // Ties a decorated name to the symbol the shared library really exports, SharedAnswer. The
  // library name is again matched without case.
  library::MapFunctionName(u"provider.dll", u"?Answer@@YAHXZ", "SharedAnswer");

  const library::HMODULE provider = library::LoadLibrary(u"provider.DLL");
  ASSERT_NE(provider, 0u);
  EXPECT_EQ(ProcAs<int (*)()>(GetProcAddress(provider, u"SharedAnswer"))(), 42);
  EXPECT_EQ(ProcAs<int (*)()>(GetProcAddress(provider, u"?Answer@@YAHXZ"))(), 42);
  // Ordinal 1 reaches lumvik_ordinal_1, which adds one: 1 gives 2. The library exports no such
  // function for ordinal 2, hence the null.
  EXPECT_EQ(ProcAs<int (*)(int)>(GetProcAddress(provider, std::uint16_t{1}))(1), 2);
  EXPECT_EQ(GetProcAddress(provider, std::uint16_t{2}), nullptr);
  EXPECT_TRUE(library::FreeLibrary(provider));

  library::MapLibrary(u"broken.dll", "/nonexistent/libbroken.so");
  EXPECT_EQ(library::LoadLibrary(u"broken.dll"), 0u);
  // No TestControl is used in this test, so it takes its own table entries out again; the last
  // load shows that the name is then unknown.
  library::UnmapLibrary(u"provider.dll");
  library::UnmapLibrary(u"broken.dll");
  EXPECT_EQ(library::LoadLibrary(u"provider.dll"), 0u);
}

}  // namespace
