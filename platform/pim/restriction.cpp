/*
 * Turns a restriction text into a flat list of nodes and tests an item's values against it. Parse
 * runs a recursive-descent Parser that appends nodes to the Restriction; operands are appended
 * before the node that joins them, and nodes refer to each other by index, with -1 meaning that
 * parsing failed. Matches then walks from the root, finding each compared field by binary search
 * in the item's values. That search relies on the order by id which SetValue keeps. The text and
 * date helpers are shared with code outside the parser.
 */
#include "platform/pim/restriction.h"

#include <algorithm>
#include <limits>

#include "platform/locale/system_time.h"
#include "platform/text/case.h"

namespace pim {

namespace {

// Bounds the recursion of both Parser and Evaluate, so a long run of "(" cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// 24 * 60 * 60 seconds of 10,000,000 ticks each.
constexpr std::uint64_t kTicksPerDay = 864'000'000'000ULL;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// The pointer leads into `props`, so a later insert or erase there can leave it dangling.
const Value* FindValue(const StoredProps& props, PropId id) {
  const auto it = std::lower_bound(props.begin(), props.end(), id,
                                   [](const StoredProp& prop, PropId wanted) { return prop.id < wanted; });
  return it != props.end() && it->id == id ? &it->value : nullptr;
}

// The lower bound is both the place to look and the place to insert, which keeps ids ascending and
// unique. Removing an id that is absent changes nothing.
void SetValue(StoredProps& props, PropId id, Value value) {
  auto it = std::lower_bound(props.begin(), props.end(), id,
                             [](const StoredProp& prop, PropId wanted) { return prop.id < wanted; });
  const bool present = it != props.end() && it->id == id;
  if (std::holds_alternative<std::monostate>(value)) {
    if (present) props.erase(it);
  } else if (present) {
    it->value = std::move(value);
  } else {
    props.insert(it, StoredProp{id, std::move(value)});
  }
}

// Compares single lower-cased UTF-16 units, not by a language's collation. When one text is the
// start of the other, the shorter comes first: "Ann" before "Anna".
int CompareTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const char16_t x = text::LowerUnit(a[i]);
    const char16_t y = text::LowerUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::optional<FileTime> FileTimeOfDay(int year, int month, int day) {
  // Must come before the casts to 16 bits, where a year of 67545 would wrap to 2009. A day such as
  // 31 April passes here and is left to the conversion below.
  if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  winlocale::SYSTEMTIME date{};
  date.wYear = static_cast<std::uint16_t>(year);
  date.wMonth = static_cast<std::uint16_t>(month);
  date.wDay = static_cast<std::uint16_t>(day);
  winlocale::FILETIME time{};
  if (!winlocale::SystemTimeToFileTime(&date, &time)) return std::nullopt;
  return FileTime{winlocale::FileTimeValue(time)};
}

class Restriction::Parser {
 public:
  Parser(std::u16string_view text, const FieldLookup& fields, Restriction& out)
      : text_(text), fields_(fields), out_(out) {}

  bool Run() {
    out_.root_ = Expression(0);
    SkipBlanks();
    // The whole text has to be used up, so a stray ")" after a valid expression fails. An empty
    // text fails too, since a comparison must begin with "[".
    return out_.root_ >= 0 && pos_ == text_.size();
  }

 private:
  // OR takes terms as operands, so AND binds tighter: a OR b AND c becomes Or(a, And(b, c)).
  std::int32_t Expression(int depth) { return Chain(depth, u"OR", Node::Kind::Or); }

  std::int32_t Term(int depth) { return Chain(depth, u"AND", Node::Kind::And); }

  // operand { keyword operand }, where the operand of OR is a term and of AND
  // a factor; a chain is one node, so evaluating it never recurses deeply.
  std::int32_t Chain(int depth, std::u16string_view keyword, Node::Kind kind) {
    auto operand = [&] { return kind == Node::Kind::Or ? Term(depth) : Factor(depth); };
    const std::int32_t first = operand();
    // A lone operand is returned as it is, without a node around it; a failed one passes its -1
    // up.
    if (first < 0 || !Keyword(keyword)) return first;
    Node node;
    node.kind = kind;
    node.operands.push_back(first);
    do {
      const std::int32_t next = operand();
      // Once the keyword is read another operand must follow, so a text ending in OR fails.
      if (next < 0) return -1;
      node.operands.push_back(next);
    } while (Keyword(keyword));
    return Add(std::move(node));
  }

  std::int32_t Factor(int depth) {
    SkipBlanks();
    if (Take(u'(')) {
      // Only parentheses raise the depth: the 64th nested "(" is accepted at depth 63, the 65th is
      // refused.
      if (depth >= kMaxDepth) return -1;
      const std::int32_t inner = Expression(depth + 1);
      SkipBlanks();
      return inner >= 0 && Take(u')') ? inner : -1;
    }
    return Comparison();
  }

  std::int32_t Comparison() {
    if (!Take(u'[')) return -1;
    const std::size_t end = text_.find(u']', pos_);
    if (end == std::u16string_view::npos) return -1;
    Node node;
    // The lookup gets the name exactly as it stands between the brackets, blanks included.
    node.field = fields_(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    // The order matters, as each step reads on from where the last one stopped, and the literal's
    // form depends on the field's type.
    if (node.field == 0 || !Operator(node.op) || !Literal(TypeOf(node.field), node.literal)) return -1;
    return Add(std::move(node));
  }

  bool Operator(Op& op) {
    SkipBlanks();
    if (Take(u'=')) return op = Op::Equal, true;
    if (Take(u'<')) {
      // The two-character operators are tried first and must be unbroken: "< =" reads as Less, and
      // then "=" fails as a literal.
      if (Take(u'>')) return op = Op::NotEqual, true;
      op = Take(u'=') ? Op::LessEqual : Op::Less;
      return true;
    }
    if (Take(u'>')) {
      op = Take(u'=') ? Op::GreaterEqual : Op::Greater;
      return true;
    }
    return false;
  }

  // Each case stores the variant alternative that belongs to the type, because Compare rejects
  // values of differing alternatives. Types without a case, such as streams, cannot be restricted.
  bool Literal(std::uint16_t type, Value& value) {
    SkipBlanks();
    switch (type) {
      case kText: return Quoted(value);
      case kBool:
        if (Keyword(u"TRUE")) return value = true, true;
        if (Keyword(u"FALSE")) return value = false, true;
        return false;
      case kFileTime: return Date(value);
      case kUInt32: {
        const auto number = Integer();
        // Integer can return up to 12 digits, more than 32 bits hold, so the range is checked
        // before narrowing.
        if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) return false;
        value = static_cast<std::uint32_t>(*number);
        return true;
      }
      case kRecordId: {
        const auto number = Integer();
        if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
            *number > std::numeric_limits<std::int32_t>::max()) {
          return false;
        }
        value = static_cast<std::int32_t>(*number);
        return true;
      }
      default: return false;
    }
  }

  bool Quoted(Value& value) {
    if (!Take(u'"')) return false;
    std::u16string text;
    while (pos_ < text_.size()) {
      const char16_t c = text_[pos_++];
      if (c != u'"') {
        // A quote followed by another is text, a single one ends the literal: "a""b" yields a"b,
        // and "" alone yields an empty text.
        text.push_back(c);
      } else if (Take(u'"')) {
        text.push_back(u'"');
      } else {
        value = std::move(text);
        return true;
      }
    }
    return false;  // the literal never ends
  }

  bool Date(Value& value) {
    const auto month = Integer();
    if (!month || !Take(u'/')) return false;
    const auto day = Integer();
    if (!day || !Take(u'/')) return false;
    const auto year = Integer();
    if (!year) return false;
    // Clamping keeps a bad number bad while narrowing to int: a month of 4294967297 would become
    // 1, but is clamped to 13 and refused.
    const auto time = FileTimeOfDay(static_cast<int>(std::clamp<std::int64_t>(*year, 0, 99999)),
                                    static_cast<int>(std::clamp<std::int64_t>(*month, 0, 13)),
                                    static_cast<int>(std::clamp<std::int64_t>(*day, 0, 32)));
    if (!time) return false;
    value = *time;
    return true;
  }

  // An optionally negative decimal number of at most 12 digits.
  std::optional<std::int64_t> Integer() {
    const bool negative = Take(u'-');
    std::int64_t number = 0;
    int digits = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) {
      // Twelve digits stay far below the 64-bit limit, so the multiplication cannot overflow.
      if (++digits > 12) return std::nullopt;
      number = number * 10 + (text_[pos_++] - u'0');
    }
    if (digits == 0) return std::nullopt;
    return negative ? -number : number;
  }

  // The keyword, as a whole word, without regard to case.
  bool Keyword(std::u16string_view word) {
    SkipBlanks();
    if (text_.size() - pos_ < word.size() || !text::EqualIgnoringCase(text_.substr(pos_, word.size()), word)) {
      return false;
    }
    const std::size_t after = pos_ + word.size();
    // Keeps OR from matching the start of a longer word such as ORDER, while "OR(" and "TRUE)"
    // still work without a blank.
    if (after < text_.size()) {
      const char16_t next = text_[after];
      if (!IsBlank(next) && next != u'(' && next != u')' && next != u'[') return false;
    }
    pos_ = after;
    return true;
  }

  // Skips no blanks itself; callers do so where blanks are allowed, which is why a date must be
  // written without any.
  bool Take(char16_t c) {
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::int32_t Add(Node node) {
    // This may reallocate the list, so callers keep the returned index and never a reference to a
    // node.
    out_.nodes_.push_back(std::move(node));
    return static_cast<std::int32_t>(out_.nodes_.size() - 1);
  }

  std::u16string_view text_;
  const FieldLookup& fields_;
  Restriction& out_;
  std::size_t pos_ = 0;
};

std::optional<Restriction> Restriction::Parse(std::u16string_view text, const FieldLookup& fields) {
  Restriction restriction;
  // On failure the partly filled restriction is dropped with its nodes.
  if (!Parser(text, fields, restriction).Run()) return std::nullopt;
  return restriction;
}

bool Restriction::Matches(const StoredProps& props) const { return Evaluate(root_, props); }

bool Restriction::Evaluate(std::int32_t index, const StoredProps& props) const {
  const Node& node = nodes_[static_cast<std::size_t>(index)];
  switch (node.kind) {
    case Node::Kind::And:
      // Stops at the first operand that decides the result, as does the OR below.
      return std::all_of(node.operands.begin(), node.operands.end(),
                         [&](std::int32_t operand) { return Evaluate(operand, props); });
    case Node::Kind::Or:
      return std::any_of(node.operands.begin(), node.operands.end(),
                         [&](std::int32_t operand) { return Evaluate(operand, props); });
    case Node::Kind::Compare: break;
  }
  const Value* value = FindValue(props, node.field);
  // A missing value fails even NotEqual: [field] <> "x" leaves out items that have no such field.
  return value && Compare(node, *value);
}

bool Restriction::Compare(const Node& node, const Value& value) {
  // Also guarantees that the std::get calls below find the alternative they ask for.
  if (value.index() != node.literal.index()) return false;  // a stored value of another kind
  int order = 0;
  if (const auto* text = std::get_if<std::u16string>(&value)) {
    order = CompareTextIgnoringCase(*text, std::get<std::u16string>(node.literal));
  } else if (const auto* time = std::get_if<FileTime>(&value)) {
    // Ticks count from a midnight, so the division gives a UTC day number. Any time on 1 March
    // equals 3/1, and "> 3/1" starts with 2 March.
    const std::uint64_t day = time->ticks / kTicksPerDay;
    const std::uint64_t wanted = std::get<FileTime>(node.literal).ticks / kTicksPerDay;
    order = day < wanted ? -1 : (day > wanted ? 1 : 0);
  } else {
    // Both hold the same alternative here, so the variants compare by their contents: numbers by
    // size, false before true.
    order = value < node.literal ? -1 : (node.literal < value ? 1 : 0);
  }
  switch (node.op) {
    case Op::Equal: return order == 0;
    case Op::NotEqual: return order != 0;
    case Op::Less: return order < 0;
    case Op::Greater: return order > 0;
    case Op::LessEqual: return order <= 0;
    case Op::GreaterEqual: return order >= 0;
  }
  return false;
}

}  // namespace pim
