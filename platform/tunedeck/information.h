// Reading and writing the values of the player's information key
// (protocol.h), for both sides of the protocol. A failed read gives nothing.
// Thread-safe, as the registry is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tunedeck::information {

std::optional<std::uint32_t> ReadNumber(const char16_t* name);
// A text of any length; one stored without its terminator is taken as it stands.
std::optional<std::u16string> ReadText(const char16_t* name);
// The writers create the key when it is missing.
void WriteNumber(const char16_t* name, std::uint32_t value);
void WriteText(const char16_t* name, const std::u16string& value);

}  // namespace tunedeck::information
