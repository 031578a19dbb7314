// Inside the code-page stand-in: the table of the code pages it converts and
// the state its test face controls. Not for the system's code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/stand_in/stand_in.h"

namespace codepage::detail {

struct CodePageEntry {
  std::uint32_t codePage;
  const char* converter;                     // ICU converter name
  std::initializer_list<const char*> names;  // IANA names and aliases ICU resolves elsewhere
};

// The entry of `codePage`, or null.
const CodePageEntry* FindCodePage(std::uint32_t codePage);
// The entry whose charset is `name`, or null.
const CodePageEntry* FindCharset(std::string_view name);

struct TestState {
  std::uint32_t ansiCodePage = 1252;
  stand_in::FailurePlan multiLanguageCreation;
};

stand_in::StandIn<TestState>& State();

}  // namespace codepage::detail
