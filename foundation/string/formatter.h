// The system's printf-style formatter for 16-bit text.
//
// One formatter serves every printf-style format of the system (string
// formatting, logging, script errors). Formats are 16-bit text; arguments are
// checked by type instead of being trusted to match the format:
//   %d %i        a whole number (any integral type, a character counts as its code)
//   %u %x %X     a whole number; a negative signed value is taken modulo 2^bits of its type
//   %c           one 16-bit unit (an integral value or a character)
//   %s           text: 16-bit (char16_t pointer, std::u16string, any type with
//                a `view()` giving std::u16string_view such as BString) or 8-bit
//                UTF-8 (char pointer, std::string); a null pointer prints "(null)"
//   %%           a percent sign
// with the flags - 0 + and blank, a width and a precision (digits or *), and the
// length modifiers h hh l ll (accepted; the argument's own type decides).
// A conversion that does not fit its argument, a missing argument or an
// unknown conversion throws Bstrlib::BStringException; surplus arguments are
// ignored. Arguments of other types do not compile.
//
// Pure functions, safe on any thread.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace formatting {

// One argument of a format, captured by type.
class Argument {
 public:
  enum class Kind { Signed, Unsigned, Text16, Text8 };

  template <std::integral Integer>
  Argument(Integer value) : byteWidth_(sizeof(Integer)) {
    if constexpr (std::is_signed_v<Integer>) {
      kind_ = Kind::Signed;
      signed_ = value;
    } else {
      kind_ = Kind::Unsigned;
      unsigned_ = value;
    }
  }
  Argument(const char16_t* text) : kind_(Kind::Text16), text16_(text), textLength_(kMeasure) {}
  Argument(char16_t* text) : Argument(static_cast<const char16_t*>(text)) {}
  Argument(std::u16string_view text) : kind_(Kind::Text16), text16_(text.data()), textLength_(text.size()) {}
  Argument(const std::u16string& text) : Argument(std::u16string_view(text)) {}
  Argument(const char* text) : kind_(Kind::Text8), text8_(text), textLength_(kMeasure) {}
  Argument(char* text) : Argument(static_cast<const char*>(text)) {}
  Argument(std::string_view text) : kind_(Kind::Text8), text8_(text.data()), textLength_(text.size()) {}
  Argument(const std::string& text) : Argument(std::string_view(text)) {}
  template <class Text>
  requires requires(const Text& t) {
    { t.view() } -> std::convertible_to<std::u16string_view>;
  }
  Argument(const Text& text) : Argument(std::u16string_view(text.view())) {}

  Kind kind() const { return kind_; }
  // The value of an integral argument as a signed number (unsigned values
  // above the signed range keep their value through `unsignedValue`).
  long long signedValue() const { return kind_ == Kind::Signed ? signed_ : static_cast<long long>(unsigned_); }
  // An integral argument taken modulo 2^bits of its own type.
  unsigned long long unsignedValue() const;
  bool isNegative() const { return kind_ == Kind::Signed && signed_ < 0; }
  std::u16string_view text16() const;
  std::string_view text8() const;
  bool isNullText() const { return kind_ == Kind::Text16 ? text16_ == nullptr : text8_ == nullptr; }

 private:
  static constexpr std::size_t kMeasure = static_cast<std::size_t>(-1);

  Kind kind_;
  union {
    long long signed_;
    unsigned long long unsigned_;
    const char16_t* text16_;
    const char* text8_;
  };
  union {
    std::size_t byteWidth_;
    std::size_t textLength_;
  };
};

// Formats into `out`, writing at most `capacity` units (no terminator), and
// returns the length of the whole result, as snprintf does.
std::size_t FormatInto(char16_t* out, std::size_t capacity, std::u16string_view format,
                       std::span<const Argument> arguments);

template <class... Args>
std::size_t FormatTo(char16_t* out, std::size_t capacity, std::u16string_view format, const Args&... args) {
  const std::array<Argument, sizeof...(Args)> arguments{Argument(args)...};
  return FormatInto(out, capacity, format, arguments);
}

std::u16string FormatList(std::u16string_view format, std::span<const Argument> arguments);

template <class... Args>
std::u16string Format(std::u16string_view format, const Args&... args) {
  const std::array<Argument, sizeof...(Args)> arguments{Argument(args)...};
  return FormatList(format, arguments);
}

}  // namespace formatting
