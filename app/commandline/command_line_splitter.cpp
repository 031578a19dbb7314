#include "app/commandline/command_line_splitter.h"

#include <utility>

namespace Lumvik {

namespace {

bool IsSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }

// One argument being read: its text, the backslashes not yet placed, and
// whether a quote has been seen (so that "" still makes an argument).
class ArgumentBuilder {
 public:
  void Backslash() { ++backslashes_; }
  void Quote(bool& inside) {
    text_.append(backslashes_ / 2, u'\\');
    if (backslashes_ % 2 == 0) {
      inside = !inside;
      quoted_ = true;
    } else {
      text_ += u'"';
    }
    backslashes_ = 0;
  }
  void Unit(char16_t unit) {
    FlushBackslashes();
    text_ += unit;
  }
  bool Started() const { return quoted_ || backslashes_ > 0 || !text_.empty(); }
  std::u16string Take() {
    FlushBackslashes();
    quoted_ = false;
    return std::exchange(text_, std::u16string());
  }

 private:
  void FlushBackslashes() {
    text_.append(backslashes_, u'\\');
    backslashes_ = 0;
  }

  std::u16string text_;
  std::size_t backslashes_ = 0;
  bool quoted_ = false;
};

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> arguments;
  ArgumentBuilder argument;
  bool inside = false;
  for (char16_t unit : line) {
    if (unit == u'\\') {
      argument.Backslash();
    } else if (unit == u'"') {
      argument.Quote(inside);
    } else if (IsSpace(unit) && !inside) {
      if (argument.Started()) arguments.push_back(argument.Take());
    } else {
      argument.Unit(unit);
    }
  }
  if (argument.Started() || inside) arguments.push_back(argument.Take());
  return arguments;
}

}  // namespace Lumvik
