// Bstrlib::BString, the system's one string type.
//
// 16-bit text (one UTF-16 code unit per position) behind a handle of one
// pointer to a shared, reference-counted block (see block.h). Copies share the
// block; every change first detaches the handle onto a block of its own (copy
// on write). A null handle is the empty string and gets a block only when its
// characters are read. Positions and lengths count units from 0.
//
// Every failure throws BStringException with a message that begins
// "BString::"; searches answer -1 when nothing is found. A handle is used by
// one thread at a time; copies of it may go to other threads.
//
// Operations take care of aliasing: a string may be assigned, appended,
// inserted or replaced with itself or with text inside its own buffer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

#include "foundation/string/block.h"
#include "foundation/string/exception.h"
#include "foundation/string/formatter.h"
#include "foundation/string/optional.h"

namespace Bstrlib {

class BStringList;

class BString {
 public:
  BString() noexcept = default;
  BString(const BString& other) noexcept;
  BString(BString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  // NUL-terminated text; null throws.
  BString(const char16_t* text);
  // `length` units, NUL units included.
  BString(const char16_t* units, std::int32_t length);
  explicit BString(char16_t unit);
  BString(const tagbstring& view);
  ~BString() { release(); }

  // Assigning a string shares its block; a write-protected target throws.
  BString& operator=(const BString& other);
  BString& operator=(BString&& other);
  // Assigning text, a character or a view builds a fresh block (also over a
  // write-protected one); a null pointer is the empty text.
  BString& operator=(const char16_t* text);
  BString& operator=(char16_t unit);
  BString& operator=(const tagbstring& view);

  // --- access ---
  std::int32_t length() const noexcept { return block_ ? block_->length : 0; }
  // NUL-terminated text; an empty handle first gets an empty block.
  const char16_t* text() const;
  // The text without creating a block.
  std::u16string_view view() const noexcept {
    return block_ && block_->text ? std::u16string_view(block_->text, static_cast<std::size_t>(block_->length))
                                  : std::u16string_view();
  }
  char16_t operator[](std::int32_t index) const;
  char16_t character(std::int32_t index) const;
  // Makes room for `units` units.
  void alloc(std::int32_t units);
  // The block, for the engine boundary and inspection; null for an empty handle.
  const BStringBlock* block() const noexcept { return block_; }
  // A handle that takes over one reference of `block`.
  static BString AdoptBlock(BStringBlock* block) noexcept;

  // --- numbers: leading white space skipped, trailing text ignored ---
  // A decimal number with an optional sign in the 32-bit range; a number
  // outside that range gives nothing.
  calvane::optional<long> toLong() const;
  calvane::optional<int> toInt() const;
  bool toInt(int& out) const;
  // An unsigned decimal number below 2^32; a minus sign gives nothing.
  calvane::optional<unsigned int> toUInt() const;

  // --- formatting (formatter.h); a null format leaves "<NULL>" and throws ---
  template <class... Args>
  void format(const char16_t* fmt, const Args&... args) {
    const std::array<formatting::Argument, sizeof...(Args)> arguments{formatting::Argument(args)...};
    formatList(fmt, arguments);
  }

  // --- appending ---
  BString& operator+=(const BString& other) {
    const std::u16string_view units = other.view();
    if (!appendInPlace(units.data(), units.size())) appendString(units);
    return *this;
  }
  BString& operator+=(const char16_t* text);
  BString& operator+=(char16_t unit) {
    BStringBlock* own = ownBlock();
    if (own && own->length + 1 < own->capacity) {
      const std::int32_t length = own->length;
      own->text[length] = unit;
      own->text[length + 1] = 0;
      own->length = length + 1;
    } else {
      appendCharacter(unit);
    }
    return *this;
  }
  BString operator+(const BString& other) const;
  BString operator+(const char16_t* text) const;
  friend BString operator+(const char16_t* text, const BString& string);

  // --- comparing ---
  bool operator==(const BString& other) const;
  bool operator==(const char16_t* text) const;
  // Ordinal order of unsigned units; a position where both hold NUL ends the
  // comparison as equal.
  bool operator<(const BString& other) const;
  bool operator<=(const BString& other) const;
  bool caselessEqual(const BString& other) const;
  int caselessCmp(const BString& other) const;

  // --- searching ---
  std::int32_t find(const char16_t* needle) const;
  std::int32_t find(const BString& needle) const;
  std::int32_t find(char16_t unit, std::int32_t start = 0) const;
  std::int32_t caselessfind(const char16_t* needle) const;
  std::int32_t caselessfind(const BString& needle) const;
  std::int32_t reversefind(const char16_t* needle, std::int32_t position) const;
  std::int32_t reversefind(const BString& needle, std::int32_t position) const;
  std::int32_t findchr(const char16_t* set, std::int32_t start) const;
  std::int32_t findchr(const BString& set, std::int32_t start) const;
  std::int32_t reversefindchr(const char16_t* set, std::int32_t position) const;
  std::int32_t reversefindchr(const BString& set, std::int32_t position) const;

  // --- substrings ---
  BString midstr(std::int32_t left, std::int32_t len) const;
  BString tail(std::int32_t position) const { return midstr(position, length() - position); }

  // --- editing in place ---
  void insert(std::int32_t position, const BString& text);
  void insertchrs(std::int32_t position, std::int32_t count, char16_t unit);
  void replace(std::int32_t position, std::int32_t len, const BString& text);
  void replace(std::int32_t position, std::int32_t len, const char16_t* text);
  void findreplace(const BString& find, const BString& replacement, std::int32_t start = 0);
  void findreplace(const char16_t* find, const char16_t* replacement, std::int32_t start = 0);
  void findreplacecaseless(const BString& find, const BString& replacement, std::int32_t start = 0);
  void findreplacecaseless(const char16_t* find, const char16_t* replacement, std::int32_t start = 0);
  void remove(std::int32_t position, std::int32_t len);
  void trunc(std::int32_t units);
  void ltrim(const BString& set);
  void rtrim(const BString& set);
  void toupper();
  void tolower();
  // Replaces the text by the entries joined with `separator`.
  void join(const BStringList& list, char16_t separator);

 private:
  // The messages an edit throws: for its own failure, for a write-protected
  // block and for a result beyond the 32-bit length.
  struct Failures {
    const char* failure;
    const char* writeProtected;
    const char* tooLong;
  };
  static constexpr Failures Only(const char* failure) { return {failure, failure, failure}; }

  // The block when this handle is its only holder, else null. The count is
  // read before anything else of the block, so the fast paths read the
  // length, capacity and text once each.
  BStringBlock* ownBlock() const noexcept {
    BStringBlock* own = block_;
    return own && own->count.load(std::memory_order_acquire) == 1 ? own : nullptr;
  }
  // The common case of appending, kept inline (as is that of one character):
  // a block of this handle's own with room to spare. Text from the block
  // itself ends within its length, so it never overlaps the room it fills.
  bool appendInPlace(const char16_t* units, std::size_t count) noexcept {
    BStringBlock* own = ownBlock();
    if (!own || static_cast<std::int64_t>(own->length) + static_cast<std::int64_t>(count) >= own->capacity) {
      return false;
    }
    const auto total = static_cast<std::int32_t>(own->length + count);
    if (count > 0) std::memcpy(own->text + own->length, units, count * sizeof(char16_t));
    own->text[total] = 0;
    own->length = total;
    return true;
  }
  void appendString(std::u16string_view units);
  void appendCharacter(char16_t unit);
  void release() noexcept;
  BStringBlock* ensureBlock() const;
  // Detaches a shared block; throws `writeProtected` for a protected one.
  BStringBlock* writable(const char* writeProtected);
  // writable() and room for `units` units.
  BStringBlock* reserve(std::int32_t units, const Failures& failures);
  // Replaces the block by a fresh one holding `units`.
  void assignFresh(std::u16string_view units);
  void appendUnits(const char16_t* units, std::int32_t count, const Failures& failures);
  // Replaces `len` units at `position`; a gap beyond the end is filled with `fill`.
  void replaceUnits(std::int32_t position, std::int32_t len, std::u16string_view text, char16_t fill,
                    const Failures& failures);
  void findreplaceUnits(BString find, BString replacement, std::int32_t start, bool caseless, const char* failure);
  bool pointsIntoBuffer(const char16_t* units) const noexcept;
  void formatList(const char16_t* fmt, std::span<const formatting::Argument> arguments);

  mutable BStringBlock* block_ = nullptr;
};

class BStringList : public std::vector<BString> {
 public:
  using std::vector<BString>::vector;
  // Appends the pieces of `text` between separators; returns the list's size.
  std::int32_t split(const BString& text, char16_t separator);
};

// When `text` holds `separator` (taken as a signed byte widened to 16 bits),
// `left` receives the text before its first occurrence and `right` the text
// after it, and the answer is true; otherwise both are left as they were.
bool SplitAtFirst(const BString& text, char separator, BString& left, BString& right);

// The last index at or before `position` whose unit is in `set`, or -1
// (BString::reversefindchr as a free function).
inline std::int32_t binchrr(const BString& text, std::int32_t position, const BString& set) {
  return text.reversefindchr(set, position);
}

// Writes the length units of the text (no terminator).
std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& out, const BString& string);

}  // namespace Bstrlib

using Bstrlib::BString;

// UTF-8 to 16-bit text (bad sequences become U+FFFD). The counted form
// converts exactly `length` bytes, NUL bytes included. A null pointer throws
// std::exception.
BString __UTF8ToBString(const char* utf8);
BString __UTF8ToBString(const char* utf8, std::size_t length);
// 8-bit text to 16-bit text by the fixed Windows-1252 mapping (never the
// process locale): bytes 0x80-0x9F give the 1252 punctuation and letters
// (bytes 1252 leaves undefined map to the same code), all others are
// Latin-1. A null pointer throws std::exception.
BString __ASCIIToBString(const char* text);
BString __ASCIIToBString(const char* text, std::size_t length);
