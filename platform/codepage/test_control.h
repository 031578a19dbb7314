// Test face of the code pages and the charset database (never called by the
// system itself): the system's default code page, and a failure plan for
// making the multi-language object.
//
// While a TestControl is alive its settings hold; its destructor puts the
// defaults back. Only one may be alive at a time. Thread-safe.
#pragma once

#include <cstdint>

namespace codepage::testing {

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // The code page that code page 0 stands for (a valid one; default 1252).
  void SetAnsiCodePage(std::uint32_t codePage);
  // The n-th MultiLanguage::Create from now (1 = the next) fails, once.
  void FailMultiLanguageCreation(int nth);
};

}  // namespace codepage::testing
