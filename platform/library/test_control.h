// Test face of library loading (never called by the system itself): stand-in
// libraries made of the test's own functions, how many uses of each module
// are held, and a failure plan for loads.
//
// A stand-in library is known by its name (case ignored) and loads like a
// library of the table, which it hides while registered. Its functions are
// registered by name and by ordinal; its name table maps further names
// (decorated ones, "?GetEntry@@YAHPAX@Z") to a registered name. So a test
// needs no shared object to play an outside library:
//
//   library::testing::TestControl libraries;
//   libraries.AddOrdinal(u"brevodcddll.dll", 1, &NextMessage);
//   libraries.AddFunction(u"mProRssInterface.dll", u"GetNextEntry", &GetEntry);
//
// While a TestControl is alive, its stand-ins load and loads may be made to
// fail; its destructor forgets both (modules already loaded stay loaded but
// find no function any more). The use counts are the platform's own and are
// not reset. Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/library/library.h"

namespace library::testing {

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // Uses of the module named `name` that are loaded and not yet freed.
  int LoadedUses(std::u16string_view name) const;
  // While set, every LoadLibrary fails.
  void FailLoads(bool fail);

  // A stand-in library `name` without functions (adding a function also makes one).
  void AddLibrary(std::u16string_view name);
  // Its function `function` (a second one of that name replaces the first).
  template <class R, class... Args>
  void AddFunction(std::u16string_view name, std::u16string_view function, R (*address)(Args...)) {
    AddFunctionAddress(name, function, reinterpret_cast<FARPROC>(address));
  }
  // Its function exported by ordinal `ordinal`.
  template <class R, class... Args>
  void AddOrdinal(std::u16string_view name, std::uint16_t ordinal, R (*address)(Args...)) {
    AddOrdinalAddress(name, ordinal, reinterpret_cast<FARPROC>(address));
  }
  // Its name table: asking for `alias` finds the function registered as `function`.
  void AddFunctionName(std::u16string_view name, std::u16string_view alias, std::u16string_view function);

 private:
  void AddFunctionAddress(std::u16string_view name, std::u16string_view function, FARPROC address);
  void AddOrdinalAddress(std::u16string_view name, std::uint16_t ordinal, FARPROC address);
};

}  // namespace library::testing
