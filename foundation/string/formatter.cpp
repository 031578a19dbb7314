/*
 * Expands printf-style formats into 16-bit text from a list of typed arguments. Formatter walks
 * the format once, reads each conversion into a Spec, takes arguments in order and sends the
 * resulting units to Output. Output goes on counting after its buffer is full, so FormatInto can
 * report the length the whole result needs and a caller can run it again with more room. No
 * terminator is written. A malformed format or an argument of the wrong kind throws
 * BStringException, possibly after part of the buffer has been filled.
 */
#include "foundation/string/formatter.h"

#include <algorithm>

#include "foundation/string/exception.h"
#include "platform/text/utf.h"

namespace formatting {

unsigned long long Argument::unsignedValue() const {
  if (kind_ == Kind::Unsigned || byteWidth_ >= sizeof(unsigned long long)) {
    return static_cast<unsigned long long>(unsigned_);
  }
  // Cuts a sign-extended value back to the argument's own width, so a 4-byte -1 gives 0xFFFFFFFF.
  // Widths of 8 bytes have returned above, as a shift by 64 would be undefined.
  const unsigned long long mask = (1ULL << (byteWidth_ * 8)) - 1;
  return static_cast<unsigned long long>(signed_) & mask;
}

std::u16string_view Argument::text16() const {
  if (!text16_) return {};
  // kMeasure stands for NUL-terminated text whose length is found here; with a stored length, NUL
  // units inside the text are kept.
  return textLength_ == kMeasure ? std::u16string_view(text16_) : std::u16string_view(text16_, textLength_);
}

std::string_view Argument::text8() const {
  if (!text8_) return {};
  return textLength_ == kMeasure ? std::string_view(text8_) : std::string_view(text8_, textLength_);
}

namespace {

// Counts every unit and stores those that fit.
class Output {
 public:
  Output(char16_t* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void put(char16_t unit) {
    if (written_ < capacity_) out_[written_] = unit;
    // Counts even when nothing was stored, which is how the full length becomes known.
    ++written_;
  }
  void repeat(char16_t unit, std::size_t count) {
    while (count-- > 0) put(unit);
  }
  std::size_t written() const { return written_; }

 private:
  char16_t* out_;
  std::size_t capacity_;
  std::size_t written_ = 0;
};

struct Spec {
  bool leftAlign = false;
  bool zeroPad = false;
  char16_t signChar = 0;  // '+' or ' ' when asked for
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
  char16_t conversion = 0;
};

[[noreturn]] void Fail(const std::string& what) { throw Bstrlib::BStringException("BString::format: " + what); }

std::string Describe(char16_t conversion) {
  std::string text = "%";
  if (conversion < 0x80) {
    text += static_cast<char>(conversion);
  } else {
    // The message is 8-bit text, so a non-ASCII conversion character goes in as UTF-8.
    text::EncodeUtf8(std::u16string_view(&conversion, 1), [&](char byte) { text += byte; });
  }
  return text;
}

class Formatter {
 public:
  Formatter(Output& out, std::u16string_view format, std::span<const Argument> arguments)
      : out_(out), format_(format), arguments_(arguments) {}

  void run() {
    while (at_ < format_.size()) {
      const char16_t unit = format_[at_++];
      if (unit != u'%') {
        out_.put(unit);
      } else if (at_ < format_.size() && format_[at_] == u'%') {
        out_.put(u'%');
        ++at_;
      } else {
        // readSpec runs first, so arguments for `*` are taken before the value: "%*d" with 5 and
        // 42 uses 5 as the width and 42 as the number.
        convert(readSpec());
      }
    }
  }

 private:
  const Argument& nextArgument(char16_t conversion) {
    if (used_ >= arguments_.size()) Fail("too few arguments for " + Describe(conversion));
    // After the increment used_ is the argument's position counted from 1, as the error messages
    // print it.
    return arguments_[used_++];
  }

  bool accept(char16_t unit) {
    if (at_ < format_.size() && format_[at_] == unit) {
      ++at_;
      return true;
    }
    return false;
  }

  std::size_t readCount() {
    if (accept(u'*')) {
      const Argument& argument = nextArgument(u'*');
      if (argument.kind() != Argument::Kind::Signed && argument.kind() != Argument::Kind::Unsigned) {
        Fail("* takes a whole number");
      }
      // A negative `*` argument counts as 0; it does not switch to left alignment.
      return static_cast<std::size_t>(std::max(0LL, argument.signedValue()));
    }
    std::size_t value = 0;
    while (at_ < format_.size() && format_[at_] >= u'0' && format_[at_] <= u'9') {
      // Capping at 1048576 after each digit keeps a long digit run from overflowing. With no
      // digits the result is 0, so "%.d" means precision 0.
      value = std::min<std::size_t>(value * 10 + (format_[at_++] - u'0'), 1u << 20);
    }
    return value;
  }

  Spec readSpec() {
    Spec spec;
    for (bool flag = true; flag && at_ < format_.size();) {
      switch (format_[at_]) {
        case u'-': spec.leftAlign = true; break;
        case u'0': spec.zeroPad = true; break;
        case u'+': spec.signChar = u'+'; break;
        case u' ':
          if (spec.signChar != u'+') spec.signChar = u' ';
          break;
        // `continue` skips the step forward, leaving the first character that is not a flag for
        // readCount. In "%05d" the 0 is taken as a flag and the 5 as the width.
        default: flag = false; continue;
      }
      ++at_;
    }
    spec.width = readCount();
    if (accept(u'.')) {
      spec.hasPrecision = true;
      spec.precision = readCount();
    }
    // Size letters are skipped without effect, because each argument carries its own width.
    while (accept(u'h') || accept(u'l')) {
    }
    if (at_ >= format_.size()) Fail("the format ends inside a conversion");
    spec.conversion = format_[at_++];
    return spec;
  }

  void convert(const Spec& spec) {
    switch (spec.conversion) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X': return number(spec, whole(spec));
      case u'c': return character(spec, whole(spec));
      case u's': return text(spec, nextArgument(spec.conversion));
      default: Fail("unsupported conversion " + Describe(spec.conversion));
    }
  }

  const Argument& whole(const Spec& spec) {
    const Argument& argument = nextArgument(spec.conversion);
    if (argument.kind() != Argument::Kind::Signed && argument.kind() != Argument::Kind::Unsigned) {
      Fail(Describe(spec.conversion) + " takes a whole number, argument " + std::to_string(used_) + " is text");
    }
    return argument;
  }

  void number(const Spec& spec, const Argument& argument) {
    const bool isSigned = spec.conversion == u'd' || spec.conversion == u'i';
    const bool negative = isSigned && argument.isNegative();
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
    // counterpart does not fit a signed one.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(argument.signedValue()) : argument.unsignedValue();
    const unsigned base = (spec.conversion == u'x' || spec.conversion == u'X') ? 16 : 10;
    const char* digitsOf = spec.conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 64-bit value in decimal, which takes 20 digits.
    char16_t digits[24];
    std::size_t count = 0;
    // Digits come out lowest first and are printed in reverse below. Zero yields none; the default
    // precision of 1 then supplies the "0", while "%.0d" prints nothing for it.
    for (unsigned long long rest = magnitude; rest != 0; rest /= base) digits[count++] = digitsOf[rest % base];
    const std::size_t precision = spec.hasPrecision ? spec.precision : 1;
    const std::size_t zeros = precision > count ? precision - count : 0;
    const char16_t sign = negative ? u'-' : (isSigned ? spec.signChar : char16_t(0));
    std::size_t body = zeros + count + (sign ? 1 : 0);
    std::size_t fill = spec.width > body ? spec.width - body : 0;
    // Left alignment or a precision cancels zero padding. The sign goes before the zeros but after
    // spaces: -42 gives "-0042" with "%05d" and "  -42" with "%5d".
    const bool padWithZeros = spec.zeroPad && !spec.leftAlign && !spec.hasPrecision;
    if (!spec.leftAlign && !padWithZeros) out_.repeat(u' ', fill);
    if (sign) out_.put(sign);
    if (padWithZeros) out_.repeat(u'0', fill);
    out_.repeat(u'0', zeros);
    while (count > 0) out_.put(digits[--count]);
    if (spec.leftAlign) out_.repeat(u' ', fill);
  }

  void character(const Spec& spec, const Argument& argument) {
    const char16_t unit = static_cast<char16_t>(argument.unsignedValue() & 0xFFFF);
    pad(spec, 1, [&] { out_.put(unit); });
  }

  void text(const Spec& spec, const Argument& argument) {
    if (argument.kind() != Argument::Kind::Text16 && argument.kind() != Argument::Kind::Text8) {
      Fail("%s takes text, argument " + std::to_string(used_) + " is a number");
    }
    if (argument.isNullText()) {
      // The precision is not applied here, so "%.2s" still prints all six units.
      return pad(spec, 6, [&] {
        for (char16_t unit : std::u16string_view(u"(null)")) out_.put(unit);
      });
    }
    // Precision counts 16-bit units of the result, not bytes of 8-bit text.
    const std::size_t limit = spec.hasPrecision ? spec.precision : static_cast<std::size_t>(-1);
    if (argument.kind() == Argument::Kind::Text16) {
      const std::u16string_view units = argument.text16().substr(0, limit);
      return pad(spec, units.size(), [&] {
        for (char16_t unit : units) out_.put(unit);
      });
    }
    // Decoded into a buffer first because right alignment needs the number of units before any of
    // them is put out.
    std::u16string units;
    text::DecodeUtf8(argument.text8(), [&](char16_t unit) {
      if (units.size() < limit) units.push_back(unit);
    });
    pad(spec, units.size(), [&] {
      for (char16_t unit : units) out_.put(unit);
    });
  }

  template <class Emit>
  void pad(const Spec& spec, std::size_t length, Emit&& emit) {
    const std::size_t fill = spec.width > length ? spec.width - length : 0;
    if (!spec.leftAlign) out_.repeat(u' ', fill);
    emit();
    if (spec.leftAlign) out_.repeat(u' ', fill);
  }

  Output& out_;
  std::u16string_view format_;
  std::span<const Argument> arguments_;
  std::size_t at_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

std::size_t FormatInto(char16_t* out, std::size_t capacity, std::u16string_view format,
                       std::span<const Argument> arguments) {
  Output output(out, capacity);
  Formatter(output, format, arguments).run();
  return output.written();
}

std::u16string FormatList(std::u16string_view format, std::span<const Argument> arguments) {
  char16_t first[256];
  const std::size_t length = FormatInto(first, std::size(first), format, arguments);
  // Exactly 256 units still fit, as there is no terminator. A longer result, say 300, is formatted
  // a second time into a string of that size.
  if (length <= std::size(first)) return std::u16string(first, length);
  std::u16string result(length, u'\0');
  FormatInto(result.data(), result.size(), format, arguments);
  return result;
}

}  // namespace formatting
