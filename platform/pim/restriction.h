// Restriction texts of the contacts store, parsed into a predicate over an
// item's values.
//
// Grammar (keywords without regard to case, blanks between tokens):
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := "(" expression ")" | "[" field "]" operator literal
//   operator   := = | <> | < | > | <= | >=
//   literal    := "text" (a doubled "" stands for one quote) | TRUE | FALSE
//               | integer | month/day/year
// A field resolves to a property through the caller's lookup; its value type
// decides which literal it takes (text, TRUE/FALSE, integer, date). Texts
// compare without regard to case, dates by day. An item without the value
// matches no comparison. Nesting is limited to 64 levels. Parsing is pure
// and thread-safe; a Restriction is immutable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/pim.h"

namespace pim {

// One value of a stored item; an item's values are kept sorted by id.
struct StoredProp {
  PropId id;
  Value value;
};
using StoredProps = std::vector<StoredProp>;
// The value of `id` among sorted values, or null.
const Value* FindValue(const StoredProps& props, PropId id);
// Sets `id` to `value` among sorted values; a monostate value removes it.
void SetValue(StoredProps& props, PropId id, Value value);

class Restriction {
 public:
  // The property of a field name, or 0 when the store has no such field.
  using FieldLookup = std::function<PropId(std::u16string_view)>;

  // Nothing when the text does not parse, a field is unknown or a literal
  // does not suit its field.
  static std::optional<Restriction> Parse(std::u16string_view text, const FieldLookup& fields);

  bool Matches(const StoredProps& props) const;

 private:
  enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };
  struct Node {
    enum class Kind { Compare, And, Or } kind = Kind::Compare;
    PropId field = 0;
    Op op = Op::Equal;
    Value literal;
    std::vector<std::int32_t> operands;  // of And and Or
  };
  class Parser;

  bool Evaluate(std::int32_t node, const StoredProps& props) const;
  static bool Compare(const Node& node, const Value& value);

  std::vector<Node> nodes_;
  std::int32_t root_ = -1;
};

// Text comparison without regard to case (<0, 0, >0), as the store sorts and restricts.
int CompareTextIgnoringCase(std::u16string_view a, std::u16string_view b);

// FILETIME ticks of midnight at the start of a calendar day (UTC), or
// nothing for a day that does not exist or lies before 1601.
std::optional<FileTime> FileTimeOfDay(int year, int month, int day);

}  // namespace pim
