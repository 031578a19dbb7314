// Construction, assignment, access, number parsing and formatting of BString.
#include "foundation/string/bstring.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>

#include "platform/lua/allocator.h"

namespace Bstrlib {
namespace {

// Lengths are 32-bit and a block needs one more unit for the terminator, so the longest text a
// constructor accepts is 2147483646 units.
constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

std::size_t MeasureText(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

// A fresh block of capacity size + 1 holding `units`.
BStringBlock* BlockOf(std::u16string_view units) {
  const auto length = static_cast<std::int32_t>(units.size());
  BStringBlock* block = block::Allocate(length + 1);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (length > 0) std::memcpy(block->text, units.data(), units.size() * sizeof(char16_t));
  block->text[length] = 0;
  block->length = length;
  return block;
}

bool IsScanSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// A decimal number with an optional sign at the start of `text` (after white
// space), when it lies within [lowest, highest].
calvane::optional<long long> ScanDecimal(std::u16string_view text, long long lowest, long long highest) {
  std::size_t at = 0;
  while (at < text.size() && IsScanSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  // A sign needs a digit directly after it, so "- 5" and a lone "+" both give nothing.
  if (at >= text.size() || text[at] < u'0' || text[at] > u'9') return {};
  long long magnitude = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    magnitude = magnitude * 10 + (text[at] - u'0');
    // The extra 1 leaves room for the lowest signed value: for "-2147483648" the magnitude
    // 2147483648 passes here and is accepted below once negated, while a plain "2147483648" fails
    // there. Stopping early also keeps long digit runs from overflowing.
    if (magnitude > highest + 1LL) return {};  // out of range whatever follows
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value < lowest || value > highest) return {};
  return value;
}

struct FastFree {
  void operator()(char16_t* units) const { fast_free(units); }
};

}  // namespace

// --- construction ---

BString::BString(const BString& other) noexcept : block_(other.block_) {
  if (block_) block::Share(block_);
}

BString::BString(const char16_t* text) {
  if (!text) throw BStringException("BString::Failure in (char *) constructor");
  const std::size_t length = MeasureText(text);
  if (length >= static_cast<std::size_t>(kMaxInt32)) {
    throw BStringException("BString::Failure in (char *) constructor, string too large");
  }
  block_ = BlockOf({text, length});
}

BString::BString(const char16_t* units, std::int32_t length) {
  if (length < 0 || length == kMaxInt32 || (!units && length > 0)) {
    throw BStringException("BString::Failure in block constructor");
  }
  block_ = BlockOf({units, static_cast<std::size_t>(length)});
}

BString::BString(char16_t unit) : block_(BlockOf({&unit, 1})) {}

BString::BString(const tagbstring& view) {
  if (view.length < 0 || view.length == kMaxInt32 || (!view.text && view.length > 0)) {
    throw BStringException("BString::Failure in (tagbstring) constructor");
  }
  block_ = BlockOf({view.text, static_cast<std::size_t>(view.length)});
}

// Takes the pointer without calling Share, so the caller's reference passes to the returned handle
// and the caller must not release it as well.
BString BString::AdoptBlock(BStringBlock* block) noexcept {
  BString string;
  string.block_ = block;
  return string;
}

void BString::release() noexcept {
  block::Release(block_);
  block_ = nullptr;
}

// --- assignment ---

BString& BString::operator=(const BString& other) {
  // A negative capacity marks a write-protected block. The test precedes the same-block shortcut,
  // so even assigning such a string to itself throws.
  if (block_ && block_->capacity < 0) throw BStringException("BString::Write protection error");
  if (block_ == other.block_) return *this;
  BStringBlock* old = block_;
  block_ = other.block_;
  if (block_) block::Share(block_);
  block::Release(old);
  return *this;
}

BString& BString::operator=(BString&& other) {
  if (block_ && block_->capacity < 0) throw BStringException("BString::Write protection error");
  if (this == &other) return *this;
  BStringBlock* old = block_;
  block_ = other.block_;
  // The reference moves over with no change to the count, so the source must forget the block or
  // both handles would release it.
  other.block_ = nullptr;
  block::Release(old);
  return *this;
}

void BString::assignFresh(std::u16string_view units) {
  // The new block is built before the old one goes: `units` may lie in it.
  BStringBlock* fresh = BlockOf(units);
  block::Release(block_);
  block_ = fresh;
}

BString& BString::operator=(const char16_t* text) {
  // Null becomes length 0, and BlockOf then does not read the pointer.
  const std::size_t length = text ? MeasureText(text) : 0;
  if (length >= static_cast<std::size_t>(kMaxInt32 - 1)) {
    throw BStringException("BString::Failure in =(const char *) operator, string too large");
  }
  // assignFresh lets std::bad_alloc through, so it is turned into a BStringException here. The old
  // block has not been touched by then and the string keeps its text.
  try {
    assignFresh({text, length});
  } catch (const std::bad_alloc&) {
    throw BStringException("BString::Failure in =(const char *) operator");
  }
  return *this;
}

BString& BString::operator=(char16_t unit) {
  try {
    assignFresh({&unit, 1});
  } catch (const std::bad_alloc&) {
    throw BStringException("BString::Failure in =(char) operator");
  }
  return *this;
}

BString& BString::operator=(const tagbstring& view) {
  if (view.length < 0 || view.length >= kMaxInt32 - 1 || (!view.text && view.length > 0)) {
    throw BStringException("BString::Failure in =(tagbstring) operator, badly formed tagbstring");
  }
  try {
    assignFresh({view.text, static_cast<std::size_t>(view.length)});
  } catch (const std::bad_alloc&) {
    throw BStringException("BString::Failure in =(tagbstring) operator");
  }
  return *this;
}

// --- access ---

BStringBlock* BString::ensureBlock() const {
  // Works in a const method because block_ is mutable: reading the text of a null handle therefore
  // changes the handle.
  if (!block_) block_ = block::Allocate(kEmptyBlockCapacity);
  return block_;
}

const char16_t* BString::text() const { return ensureBlock()->text; }

char16_t BString::operator[](std::int32_t index) const {
  // The casts fold both bounds into one test: -1 becomes 4294967295 and fails like an index past
  // the end. A null handle has length 0, so every index throws before block_ is used.
  if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(length())) {
    throw BStringException("BString::character index out of bounds");
  }
  return block_->text[index];
}

char16_t BString::character(std::int32_t index) const {
  if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(length())) {
    throw BStringException("BString::character idx out of bounds");
  }
  return block_->text[index];
}

// Text pointers taken before this call may belong to a block the handle has since given up, so an
// edit must go on with the block returned here.
BStringBlock* BString::writable(const char* writeProtected) {
  BStringBlock* current = ensureBlock();
  if (block::IsMalformed(current)) throw BStringException(writeProtected);
  // A count above 1 means other handles read this text too. It is copied first, and this handle's
  // reference to the old block is dropped only afterwards.
  if (current->count.load(std::memory_order_acquire) > 1) {
    BStringBlock* own = block::Allocate(block::SnapCapacity(current->length + 1));
    std::memcpy(own->text, current->text, static_cast<std::size_t>(current->length) * sizeof(char16_t));
    own->length = current->length;
    own->text[own->length] = 0;
    block::Release(current);
    block_ = current = own;
  }
  if (current->capacity < 0) throw BStringException(writeProtected);
  return current;
}

BStringBlock* BString::reserve(std::int32_t units, const Failures& failures) {
  // An empty handle gets the size the growth rule would give it at once.
  if (!block_ && units > 0) block_ = block::Allocate(block::SnapCapacity(units));
  // Detaching comes before MakeRoom, since growing a shared block would change it for its other
  // holders.
  BStringBlock* own = writable(failures.writeProtected);
  if (!block::MakeRoom(own, units)) throw BStringException(failures.failure);
  return own;
}

void BString::alloc(std::int32_t units) { reserve(units, Only("BString::Failure in alloc")); }

bool BString::pointsIntoBuffer(const char16_t* units) const noexcept {
  if (!block_ || !block_->text) return false;
  // std::less_equal orders pointers even into unrelated buffers, where the built-in comparison
  // gives no dependable answer. The end is included, so a pointer to the terminator counts as
  // inside.
  const std::less_equal<const char16_t*> atOrBefore;
  return atOrBefore(block_->text, units) && atOrBefore(units, block_->text + block_->length);
}

// --- numbers ---

calvane::optional<long> BString::toLong() const {
  const auto value = ScanDecimal(view(), std::numeric_limits<std::int32_t>::min(), kMaxInt32);
  if (!value) return {};
  return static_cast<long>(value.value);
}

calvane::optional<int> BString::toInt() const {
  const auto value = ScanDecimal(view(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (!value) return {};
  return static_cast<int>(value.value);
}

bool BString::toInt(int& out) const {
  const auto value = toInt();
  // On failure `out` keeps the value the caller gave it.
  if (value) out = value.value;
  return value.engaged;
}

calvane::optional<unsigned int> BString::toUInt() const {
  const auto value = ScanDecimal(view(), 0, std::numeric_limits<unsigned int>::max());
  if (!value) return {};
  return static_cast<unsigned int>(value.value);
}

// --- formatting ---

void BString::formatList(const char16_t* fmt, std::span<const formatting::Argument> arguments) {
  writable("BString::Write protection error");
  if (!fmt) {
    *this = u"<NULL>";
    throw BStringException("BString::BString::format (NULL, ...) is erroneous.");
  }
  const std::u16string_view format(fmt);
  constexpr const char* kOutOfMemory = "BString::BString::format out of memory.";
  // A first guess of twice the format's length; a longer result is retried
  // with room for the length the formatter reports.
  std::size_t room = std::max<std::size_t>(16, format.size() * 2);
  // A separate buffer keeps arguments that point into this string's own text readable until
  // assignFresh replaces the block.
  std::unique_ptr<char16_t, FastFree> work;
  for (;;) {
    if (room + 2 > static_cast<std::size_t>(kMaxInt32)) throw BStringException(kOutOfMemory);
    auto* grown = static_cast<char16_t*>(fast_realloc(work.get(), (room + 2) * sizeof(char16_t)));
    if (!grown) throw BStringException(kOutOfMemory);
    // A successful fast_realloc has already disposed of the old pointer, so it is let go before
    // reset, which would otherwise free it again. If the call failed, `work` still owns the old
    // buffer and frees it.
    work.release();
    work.reset(grown);
    const std::size_t total = formatting::FormatInto(grown, room + 1, format, arguments);
    grown[std::min(total, room)] = 0;
    grown[room] = 0;
    // Measuring to the first NUL means that a NUL unit put in by an argument ends the text there.
    const std::size_t length = MeasureText(grown);
    // A length equal to room may mean the text was cut, so it is tried again. With "%s" and 40
    // units, room starts at 16, the formatter reports 40, room becomes 41 and the second pass
    // fits.
    if (length < room) {
      assignFresh({grown, length});
      return;
    }
    room = std::max(total + 1, room * 2);
  }
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& out, const BString& string) {
  const std::u16string_view units = string.view();
  // This is an unformatted write, so NUL units go out too and the stream's width is not applied.
  return out.write(units.data(), static_cast<std::streamsize>(units.size()));
}

}  // namespace Bstrlib
