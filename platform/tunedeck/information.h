// Reading and writing the values of the player's information key
// (protocol.h), for both sides of the protocol. A failed read gives nothing.
// Thread-safe, as the registry is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tunedeck::information {

std::optional<std::uint32_t> ReadNumber(const char16_t* name);
// The step at which a read failed.
enum class ReadFailure { None, OpenKey, QueryValue, GetValue };
// A text of any length; one stored without its terminator is taken as it
// stands. `failure`, when given, tells where a failed read stopped: the key,
// the value's query, or getting it (not a text, or gone meanwhile).
std::optional<std::u16string> ReadText(const char16_t* name, ReadFailure* failure = nullptr);
// The writers create the key when it is missing.
void WriteNumber(const char16_t* name, std::uint32_t value);
void WriteText(const char16_t* name, const std::u16string& value);

}  // namespace tunedeck::information
