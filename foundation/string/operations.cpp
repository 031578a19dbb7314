// The operations on the text of a BString: append, compare, search, substrings,
// edits, case, split and join.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/string/bstring.h"
#include "platform/text/case.h"

namespace Bstrlib {
namespace {

// One below the int32 maximum, so that a length plus its terminator still fits: 2147483646 + 1 =
// 2147483647 is the largest size passed to reserve.
constexpr std::int64_t kMaxResult = std::numeric_limits<std::int32_t>::max() - 1;
constexpr auto npos = std::u16string_view::npos;

constexpr const char* kConcatenateFailure = "BString::Failure in concatenate";
constexpr const char* kWriteProtection = "BString::Write protection error";
constexpr const char* kReplaceFailure = "BString::Failure in replace";
constexpr const char* kPlusNull = "BString::Failure in + (char *) operator, NULL";

// Uses memmove because source and target may overlap, as when replaceUnits shifts the tail of a
// buffer within itself. A zero count skips the call, so the null pointer of an empty view never
// reaches it.
void CopyUnits(char16_t* to, const char16_t* from, std::size_t count) {
  if (count > 0) std::memmove(to, from, count * sizeof(char16_t));
}

// A string without a block passes. The comparison with a plain pointer has only one string to
// check and passes it twice.
void CheckWellFormed(const BString& a, const BString& b, const char* failure) {
  for (const BStringBlock* block : {a.block(), b.block()}) {
    if (block && block::IsMalformed(block)) throw BStringException(failure);
  }
}

// The returned view ends at the first NUL of the text, so callers that need the length take it
// from here instead of measuring again.
std::u16string_view Required(const char16_t* text, const char* failure) {
  if (!text) throw BStringException(failure);
  return text;
}

// The members of a character set. One member is compared directly; larger
// sets are looked up in a table over all 65536 units, built per call.
class UnitSet {
 public:
  // For zero or one member the table stays uninitialised, which spares clearing 8 KiB; contains
  // must therefore look at size_ before it touches words_. The upper ten bits of a unit pick the
  // word and the lower six the bit: u'A' is 65, so it sets bit 1 of word 1.
  explicit UnitSet(std::u16string_view members) : size_(members.size()) {
    if (size_ == 1) {
      single_ = members[0];
    } else if (size_ > 1) {
      std::memset(words_, 0, sizeof(words_));
      for (char16_t unit : members) words_[unit >> 6] |= 1ULL << (unit & 63);
    }
  }
  bool contains(char16_t unit) const {
    if (size_ == 1) return unit == single_;
    return size_ > 1 && ((words_[unit >> 6] >> (unit & 63)) & 1);
  }

 private:
  std::size_t size_;
  char16_t single_ = 0;
  std::uint64_t words_[65536 / 64];
};

// Reads needle.size() units from `at` without a bound of its own. Callers must first make sure
// that many are there, as Search does in its loop condition and caselessEqual by comparing sizes.
bool MatchesIgnoringCase(const char16_t* at, std::u16string_view needle) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (!text::UnitsEqualIgnoringCase(at[i], needle[i])) return false;
  }
  return true;
}

// The first match of `needle` at or after `start`, or npos.
std::size_t Search(std::u16string_view haystack, std::u16string_view needle, std::size_t start, bool caseless) {
  if (!caseless) return haystack.find(needle, start);
  if (needle.size() > haystack.size()) return npos;
  // The last position tried is the one where the needle just fits: 5 units and a needle of 2 give
  // positions 0 to 3. A start beyond that ends the loop at once and yields npos.
  for (std::size_t at = start; at + needle.size() <= haystack.size(); ++at) {
    if (MatchesIgnoringCase(haystack.data() + at, needle)) return at;
  }
  return npos;
}

std::int32_t AsIndex(std::size_t found) { return found == npos ? -1 : static_cast<std::int32_t>(found); }

// An empty needle is found at 0, even in an empty text. The set searches differ: an empty set
// gives -1.
std::int32_t FindText(std::u16string_view haystack, std::u16string_view needle, bool caseless) {
  if (needle.empty()) return 0;
  if (needle.size() == 1 && !caseless) return AsIndex(haystack.find(needle[0]));
  return AsIndex(Search(haystack, needle, 0, caseless));
}

// `position` is the highest index at which a match may begin, not where it must end. In u"abcabc",
// u"bc" from 6 is clamped to 4 and found at 4; from 3 it is found at 1. A position equal to the
// length is allowed, one beyond it gives -1.
std::int32_t ReverseFindText(std::u16string_view haystack, std::u16string_view needle, std::int32_t position) {
  if (position < 0 || static_cast<std::size_t>(position) > haystack.size()) return -1;
  if (needle.empty()) return position;
  // Must come before the subtraction below, which is unsigned and would wrap for a needle longer
  // than the text.
  if (needle.size() > haystack.size()) return -1;
  return AsIndex(haystack.rfind(needle, std::min<std::size_t>(position, haystack.size() - needle.size())));
}

// The range is checked before the set is built, so a start at or past the end costs no table. That
// also covers an empty text.
std::int32_t FindInSet(std::u16string_view text, std::u16string_view set, std::int32_t start) {
  if (start < 0 || static_cast<std::size_t>(start) >= text.size() || set.empty()) return -1;
  const UnitSet members(set);
  for (std::size_t at = static_cast<std::size_t>(start); at < text.size(); ++at) {
    if (members.contains(text[at])) return static_cast<std::int32_t>(at);
  }
  return -1;
}

std::int32_t ReverseFindInSet(std::u16string_view text, std::u16string_view set, std::int32_t position) {
  const auto size = static_cast<std::int32_t>(text.size());
  // In an empty text position 0 equals the size and becomes -1, so the loop below never runs and
  // the result is -1.
  if (position == size) {
    --position;  // at the length: start at the last unit
  } else if (position < 0 || position > size) {
    return -1;
  }
  if (set.empty()) return -1;
  const UnitSet members(set);
  for (std::int32_t at = position; at >= 0; --at) {
    if (members.contains(text[at])) return at;
  }
  return -1;
}

// Ordinal three-way comparison; a position where both hold NUL ends it as equal.
int Ordinal(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  // Equal sizes with the same data pointer are the same text, typically two strings sharing a
  // block. Equal sizes with nothing in common are two empty strings.
  if (a.size() == b.size() && (a.data() == b.data() || common == 0)) return 0;
  std::size_t i = 0;
  // Four units at a time while they are equal and none is NUL.
  for (; i + 4 <= common; i += 4) {
    std::uint64_t left, right;
    std::memcpy(&left, a.data() + i, sizeof left);
    std::memcpy(&right, b.data() + i, sizeof right);
    // A lane of 0x0000 minus 1 becomes 0xFFFF and keeps its top bit after the masks; 0x0041 gives
    // 0x0040 and 0x8000 gives 0x7FFF, which do not. A borrow out of a zero lane can flag its
    // neighbour too, but only when a NUL is present anyway.
    const bool holdsNul = ((left - 0x0001000100010001ULL) & ~left & 0x8000800080008000ULL) != 0;
    // Only stops the fast loop; `i` still points at the start of this group. The unit loop below
    // then decides, since comparing whole words would not give the order of the first differing
    // unit on a little-endian machine.
    if (left != right || holdsNul) break;
  }
  for (; i < common; ++i) {
    // Units compare as unsigned 16-bit codes, so surrogates (from 0xD800) sort before units from
    // 0xE000 up.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  // With an equal common part the shorter text comes first: u"ab" is less than u"abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Takes 64 bits so that callers can add int32 lengths without overflow and test the sum before it
// is narrowed. Only the upper limit is tested; callers supply values that are not negative.
std::int32_t Checked(std::int64_t length, const char* failure) {
  if (length > kMaxResult) throw BStringException(failure);
  return static_cast<std::int32_t>(length);
}

}  // namespace

// --- appending ---

void BString::appendUnits(const char16_t* units, std::int32_t count, const Failures& failures) {
  // Text inside this string's own buffer is found again by its offset once
  // the buffer has been detached or moved.
  const bool aliased = pointsIntoBuffer(units);
  // Taken before reserve, because the old pointer may be useless afterwards. Appending from the
  // third unit of the own text stores offset 2 and later reads from own->text + 2.
  const std::ptrdiff_t offset = aliased ? units - block_->text : 0;
  // A result that is too long throws here, before the buffer is touched.
  const std::int32_t total = Checked(static_cast<std::int64_t>(length()) + count, failures.tooLong);
  // The extra unit is for the terminating NUL written at the end.
  BStringBlock* own = reserve(total + 1, failures);
  if (aliased) units = own->text + offset;
  // own->length is still the old length here and marks where the new text goes, so it may be
  // updated only after the copy.
  CopyUnits(own->text + own->length, units, static_cast<std::size_t>(count));
  own->length = total;
  own->text[total] = 0;
}

void BString::appendString(std::u16string_view units) {
  appendUnits(units.data(), Checked(units.size(), kConcatenateFailure), Only(kConcatenateFailure));
}

// The parameter is a local outside the buffer, so its address can be passed on directly. A NUL is
// appended like any other unit and counts in the length.
void BString::appendCharacter(char16_t unit) { appendUnits(&unit, 1, Only(kConcatenateFailure)); }

BString& BString::operator+=(const char16_t* text) {
  const std::u16string_view units = Required(text, kConcatenateFailure);
  // A false result has to mean that nothing was appended, because the fallback then appends the
  // whole text.
  if (!appendInPlace(units.data(), units.size())) {
    appendUnits(text, Checked(units.size(), kConcatenateFailure),
                {kConcatenateFailure, kWriteProtection, kConcatenateFailure});
  }
  return *this;
}

BString BString::operator+(const BString& other) const {
  BString result(*this);
  result += other;
  return result;
}

BString BString::operator+(const char16_t* text) const {
  // Called only for its check: a null pointer fails with the message of this operator before a
  // copy is made, not with the one from +=.
  Required(text, kPlusNull);
  BString result(*this);
  result += text;
  return result;
}

BString operator+(const char16_t* text, const BString& string) {
  BString result(Required(text, kPlusNull).data());
  result += string;
  return result;
}

// --- comparing ---

bool BString::operator==(const BString& other) const {
  CheckWellFormed(*this, other, "BString::Failure in compare (==)");
  const std::u16string_view a = view();
  const std::u16string_view b = other.view();
  // Sizes are compared first, so memcmp stays inside both texts. It covers the full length,
  // including units after an embedded NUL, and is skipped for empty texts, whose data pointer may
  // be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

bool BString::operator==(const char16_t* text) const {
  if (!text) throw BStringException("BString::Failure in compare (== NULL)");
  CheckWellFormed(*this, *this, "BString::Failure in compare (==)");
  const std::u16string_view units = view();
  // The text has no known length, so the loop stops at its terminator and never reads past it. A
  // NUL inside this string therefore makes the two unequal.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (text[i] == 0 || text[i] != units[i]) return false;
  }
  // Reached only when all units matched without meeting a NUL, so this index is readable. For
  // u"ab" against u"abc" it holds u'c', and the result is false.
  return text[units.size()] == 0;
}

bool BString::operator<(const BString& other) const {
  CheckWellFormed(*this, other, "BString::Failure in compare (<)");
  return Ordinal(view(), other.view()) < 0;
}

bool BString::operator<=(const BString& other) const {
  CheckWellFormed(*this, other, "BString::Failure in compare (<=)");
  return Ordinal(view(), other.view()) <= 0;
}

bool BString::caselessEqual(const BString& other) const {
  CheckWellFormed(*this, other, "BString::BString::caselessEqual Unable to compare");
  const std::u16string_view a = view();
  const std::u16string_view b = other.view();
  return a.size() == b.size() && MatchesIgnoringCase(a.data(), b);
}

// Returns the distance between the first two lowered units that differ, not just -1, 0 or 1.
// Callers should rely on its sign only.
int BString::caselessCmp(const BString& other) const {
  CheckWellFormed(*this, other, "BString::BString::caselessCmp Unable to compare");
  const std::u16string_view a = view();
  const std::u16string_view b = other.view();
  if (a.size() == b.size() && a.data() == b.data()) return 0;
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int difference = text::LowerUnit(a[i]) - text::LowerUnit(b[i]);
    if (difference != 0) return difference;
  }
  // When the common part is equal, the longer text is greater and its first extra unit gives the
  // size of the result: u"ab7" against u"ab" yields 55, the code of u'7'. An extra NUL would yield
  // 0 and look equal, hence the 256.
  if (a.size() > common) return a[common] == 0 ? 256 : text::LowerUnit(a[common]);
  if (b.size() > common) return b[common] == 0 ? -256 : -text::LowerUnit(b[common]);
  return 0;
}

// --- searching ---

std::int32_t BString::find(const char16_t* needle) const {
  return FindText(view(), Required(needle, "BString::BString::find NULL."), false);
}

std::int32_t BString::find(const BString& needle) const { return FindText(view(), needle.view(), false); }

std::int32_t BString::find(char16_t unit, std::int32_t start) const {
  // A start equal to the length already counts as outside, so an empty string gives -1 for every
  // start.
  if (start < 0 || start >= length()) return -1;
  return AsIndex(view().find(unit, static_cast<std::size_t>(start)));
}

std::int32_t BString::caselessfind(const char16_t* needle) const {
  return FindText(view(), Required(needle, "BString::BString::caselessfind NULL."), true);
}

std::int32_t BString::caselessfind(const BString& needle) const { return FindText(view(), needle.view(), true); }

std::int32_t BString::reversefind(const char16_t* needle, std::int32_t position) const {
  return ReverseFindText(view(), Required(needle, "BString::BString::reversefind NULL."), position);
}

std::int32_t BString::reversefind(const BString& needle, std::int32_t position) const {
  return ReverseFindText(view(), needle.view(), position);
}

std::int32_t BString::findchr(const char16_t* set, std::int32_t start) const {
  return FindInSet(view(), Required(set, "BString::BString::findchr NULL."), start);
}

std::int32_t BString::findchr(const BString& set, std::int32_t start) const {
  return FindInSet(view(), set.view(), start);
}

std::int32_t BString::reversefindchr(const char16_t* set, std::int32_t position) const {
  return ReverseFindInSet(view(), Required(set, "BString::BString::reversefindchr NULL."), position);
}

std::int32_t BString::reversefindchr(const BString& set, std::int32_t position) const {
  return ReverseFindInSet(view(), set.view(), position);
}

// --- substrings ---

BString BString::midstr(std::int32_t left, std::int32_t len) const {
  // The part of the range before the text is cut off, not shifted: left -2 with len 5 becomes left
  // 0 with len 3.
  if (left < 0) {
    len += left;
    left = 0;
  }
  const std::u16string_view units = view();
  const std::int64_t available = static_cast<std::int64_t>(units.size()) - left;
  // Ten units with left 8 and len 5 leave 2 available, so 2 are taken. A left past the end makes
  // `available` negative, and the lower bound of 0 turns this, like a negative len, into an empty
  // result.
  const std::int64_t taken = std::max<std::int64_t>(0, std::min<std::int64_t>(len, available));
  // The pointer is formed only when something is taken, since `left` may lie beyond the buffer.
  return BString(taken > 0 ? units.data() + left : nullptr, static_cast<std::int32_t>(taken));
}

bool SplitAtFirst(const BString& text, char separator, BString& left, BString& right) {
  // Going through signed char gives the same unit whether plain char is signed or not: '\xE9'
  // becomes 0xFFE9. Separators up to 0x7F keep their code.
  const auto unit = static_cast<char16_t>(static_cast<signed char>(separator));
  const std::int32_t at = text.find(unit, 0);
  if (at < 0) return false;
  // Both parts are built before either output is assigned, so `left` or `right` may be the same
  // object as `text`. Without a separator both outputs stay as they were.
  BString before = text.midstr(0, at);
  BString after = text.tail(at + 1);
  left = std::move(before);
  right = std::move(after);
  return true;
}

// --- editing in place ---

void BString::replaceUnits(std::int32_t position, std::int32_t len, std::u16string_view text, char16_t fill,
                           const Failures& failures) {
  // The new text must not depend on the buffer being changed, because reserve may move it and the
  // shift below overwrites it. The callers see to that with a handle or a copy of their own.
  if (position < 0 || len < 0) throw BStringException(failures.failure);
  const std::int32_t old = length();
  // The units from `cut` on survive after the new text.
  const std::int32_t cut =
      position > old
          ? old
          : static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(position) + len, old));
  // Ten units with position 2, len 3 and 5 new units give cut 5 and a total of 2 + 5 + 5 = 12.
  // With 4 units, position 6 and 1 new unit, cut is 4 and the total 6 + 1 + 0 = 7.
  const std::int32_t total = Checked(static_cast<std::int64_t>(position) + text.size() + (old - cut), failures.tooLong);
  BStringBlock* own = reserve(total + 1, failures);
  // A position past the end leaves a gap between the old text and the new, which is padded so that
  // no unset units become part of the string.
  if (position > old) std::fill(own->text + old, own->text + position, fill);
  // The tail moves before the new text is written; in the other order a longer replacement would
  // overwrite units that still have to be moved.
  CopyUnits(own->text + position + text.size(), own->text + cut, static_cast<std::size_t>(old - cut));
  CopyUnits(own->text + position, text.data(), text.size());
  own->length = total;
  own->text[total] = 0;
}

void BString::insert(std::int32_t position, const BString& text) {
  const BString source(text);  // shared: inserting a string into itself reads a stable copy
  replaceUnits(position, 0, source.view(), u' ', Only("BString::Failure in insert"));
}

void BString::insertchrs(std::int32_t position, std::int32_t count, char16_t unit) {
  // Must precede the conversion to size_t below, which would turn a negative count into a huge
  // one.
  if (count < 0) throw BStringException("BString::Failure in insertchrs");
  // The gap before a position past the end gets the same unit: 4 units with position 6 and count 2
  // end up 8 long, with `unit` at 4 to 7. The temporary string lives until the call returns, so
  // the view of it stays valid.
  replaceUnits(position, 0, std::u16string(static_cast<std::size_t>(count), unit), unit,
               Only("BString::Failure in insertchrs"));
}

void BString::replace(std::int32_t position, std::int32_t len, const BString& text) {
  const BString source(text);  // shared: replacing with itself reads a stable copy
  // The fill is NUL here, whereas insert pads with blanks.
  replaceUnits(position, len, source.view(), 0, Only(kReplaceFailure));
}

void BString::replace(std::int32_t position, std::int32_t len, const char16_t* text) {
  std::u16string_view units = Required(text, kReplaceFailure);
  std::u16string copy;
  // Only text inside the own buffer needs a copy. `copy` is declared outside the condition because
  // `units` refers to it until replaceUnits is done.
  if (pointsIntoBuffer(text)) units = copy.assign(units);
  replaceUnits(position, len, units, 0,
               {kReplaceFailure, kWriteProtection, "BString::Failure in replace, result too long."});
}

// Works in two passes: all matches are collected from the unchanged text, then the final length is
// known and the buffer is rewritten once. Replaced text is thus never searched again.
void BString::findreplaceUnits(const BString findText, const BString replacementText, std::int32_t start, bool caseless,
                               const char* failure) {
  // Own handles (or copies of the text): the originals may share or lie in
  // the buffer about to change.
  const std::u16string_view find = findText.view();
  const std::u16string_view replacement = replacementText.view();
  // An empty search text has to be refused, since the loop below advances by its size and would
  // never get past the first match.
  if (find.empty() || start < 0) throw BStringException(failure);
  const std::u16string_view units = view();
  std::vector<std::int32_t> matches;
  // The search resumes after the whole match, so matches never overlap: u"aa" in u"aaa" is found
  // once, at 0.
  for (std::size_t at = Search(units, find, static_cast<std::size_t>(start), caseless); at != npos;
       at = Search(units, find, at + find.size(), caseless)) {
    matches.push_back(static_cast<std::int32_t>(at));
  }
  // Leaves before reserve, so a string without a match keeps its buffer as it is.
  if (matches.empty()) return;
  const std::int64_t growth = static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(find.size());
  const std::int32_t old = length();
  // Replacing u"-" by u"--" in u"a-b-c" gives 5 + 1 * 2 = 7. The growth is signed and may also
  // shorten the text.
  const std::int32_t total = Checked(old + growth * static_cast<std::int64_t>(matches.size()), failure);
  BStringBlock* own = reserve(total + 1, Only(failure));
  char16_t* text = own->text;
  if (growth > 0) {
    // Back to front, so every unit moves once and before it is overwritten.
    std::int32_t sourceEnd = old;
    // For u"a-b-c" with u"--", targetEnd starts at 7: u"c" goes to 6, the dashes to 4 and 5, u"b"
    // to 3, the dashes to 1 and 2. Both ends then meet at 1, and the units before the first match
    // are already in place.
    std::int32_t targetEnd = total;
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
      const std::int32_t after = *match + static_cast<std::int32_t>(find.size());
      targetEnd -= sourceEnd - after;
      CopyUnits(text + targetEnd, text + after, static_cast<std::size_t>(sourceEnd - after));
      targetEnd -= static_cast<std::int32_t>(replacement.size());
      CopyUnits(text + targetEnd, replacement.data(), replacement.size());
      sourceEnd = *match;
    }
  } else {
    // Front to back is right here because the write position never overtakes the read position.
    // Replacing u"--" by u"-" in u"a--b--c" writes the dash at 1, u"b" at 2, the dash at 3 and
    // u"c" at 4, ending at the total of 5.
    std::int32_t target = matches.front();
    for (std::size_t i = 0; i < matches.size(); ++i) {
      CopyUnits(text + target, replacement.data(), replacement.size());
      target += static_cast<std::int32_t>(replacement.size());
      const std::int32_t after = matches[i] + static_cast<std::int32_t>(find.size());
      const std::int32_t next = i + 1 < matches.size() ? matches[i + 1] : old;
      CopyUnits(text + target, text + after, static_cast<std::size_t>(next - after));
      target += next - after;
    }
  }
  own->length = total;
  text[total] = 0;
}

void BString::findreplace(const BString& find, const BString& replacement, std::int32_t start) {
  findreplaceUnits(find, replacement, start, false, "BString::Failure in findreplace");
}

void BString::findreplace(const char16_t* find, const char16_t* replacement, std::int32_t start) {
  if (!find || !replacement) throw BStringException("BString::findreplace NULL.");
  findreplaceUnits(find, replacement, start, false, "BString::Failure in findreplace");
}

void BString::findreplacecaseless(const BString& find, const BString& replacement, std::int32_t start) {
  findreplaceUnits(find, replacement, start, true, "BString::Failure in findreplacecaseless");
}

void BString::findreplacecaseless(const char16_t* find, const char16_t* replacement, std::int32_t start) {
  if (!find || !replacement) throw BStringException("BString::findreplacecaseless NULL.");
  findreplaceUnits(find, replacement, start, true, "BString::Failure in findreplacecaseless");
}

void BString::remove(std::int32_t position, std::int32_t len) {
  // As in midstr, the part before the text is dropped: position -2 with len 5 removes the first 3
  // units. If nothing remains and len falls below zero, as with -5 and 3, the call throws.
  if (position < 0) {
    len += position;
    position = 0;
  }
  if (len < 0) throw BStringException("BString::Failure in remove");
  const std::int32_t old = length();
  // Returns before writable, so a removal without effect does not detach a shared buffer.
  if (len == 0 || position >= old) return;
  BStringBlock* own = writable("BString::Failure in remove");
  // Compares with the remaining length instead of adding first, because position + len could
  // overflow for a very large len.
  const std::int32_t cut = len >= old - position ? old : position + len;
  CopyUnits(own->text + position, own->text + cut, static_cast<std::size_t>(old - cut));
  own->length = old - (cut - position);
  own->text[own->length] = 0;
}

void BString::trunc(std::int32_t units) {
  if (units < 0) throw BStringException("BString::Failure in trunc");
  // Only ever shortens; a larger value neither pads the string nor detaches its buffer.
  if (units >= length()) return;
  BStringBlock* own = writable("BString::Failure in trunc");
  own->length = units;
  own->text[units] = 0;
}

void BString::ltrim(const BString& set) {
  const std::u16string_view units = view();
  const UnitSet members(set.view());
  std::size_t leading = 0;
  while (leading < units.size() && members.contains(units[leading])) ++leading;
  // The whole run is counted first and removed in one move. A count of 0, as with an empty set,
  // returns from remove without a change.
  remove(0, static_cast<std::int32_t>(leading));
}

void BString::rtrim(const BString& set) {
  const std::u16string_view units = view();
  const UnitSet members(set.view());
  std::size_t kept = units.size();
  while (kept > 0 && members.contains(units[kept - 1])) --kept;
  trunc(static_cast<std::int32_t>(kept));
}

void BString::toupper() {
  // Detaches before writing, so strings that shared the text keep their case. The mapping is unit
  // by unit and cannot change the length.
  BStringBlock* own = writable("BString::Failure in toupper");
  std::transform(own->text, own->text + own->length, own->text, text::UpperUnit);
}

void BString::tolower() {
  BStringBlock* own = writable("BString::Failure in tolower");
  std::transform(own->text, own->text + own->length, own->text, text::LowerUnit);
}

// --- splitting and joining ---

std::int32_t BStringList::split(const BString& text, char16_t separator) {
  const BString source(text);  // `text` may be an entry of this list
  const std::u16string_view units = source.view();
  // Every separator ends an entry, so u"a,,b" gives u"a", an empty one and u"b", a trailing
  // separator adds an empty entry, and an empty text gives one empty entry.
  for (std::size_t start = 0;;) {
    const std::size_t at = units.find(separator, start);
    const std::size_t end = at == npos ? units.size() : at;
    emplace_back(units.data() + start, static_cast<std::int32_t>(end - start));
    if (at == npos) break;
    start = at + 1;
  }
  // New entries are appended to those already held, and the result counts both.
  return static_cast<std::int32_t>(size());
}

void BString::join(const BStringList& list, char16_t separator) {
  // Counts the terminator, and below one separator per entry, which is one more than gets written.
  // For u"ab" and u"c" that is 1 + 3 + 2 = 6, while the result with its terminator takes 5.
  std::int64_t needed = 1;
  for (const BString& entry : list) {
    needed += entry.length() + 1;
    // Tested at each step, so the narrowing cast below is always within range.
    if (needed > std::numeric_limits<std::int32_t>::max()) {
      throw BStringException("BString::Failure in (BStringList) constructor, too long");
    }
  }
  // Entries sharing this block keep the old one: writable() detaches first.
  BStringBlock* own = writable(kWriteProtection);
  if (!block::MakeRoom(own, static_cast<std::int32_t>(needed))) {
    throw BStringException("BString::Failure in (BStringList) constructor");
  }
  std::int32_t at = 0;
  bool first = true;
  for (const BString& entry : list) {
    // A flag is needed because `at` is still 0 after an empty first entry: an empty entry and u"a"
    // must give the separator followed by u"a".
    if (!first) own->text[at++] = separator;
    first = false;
    const std::u16string_view units = entry.view();
    CopyUnits(own->text + at, units.data(), units.size());
    at += static_cast<std::int32_t>(units.size());
  }
  // An empty list arrives here with 0 and leaves an empty string.
  own->length = at;
  own->text[at] = 0;
}

}  // namespace Bstrlib
