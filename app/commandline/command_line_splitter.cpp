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

bool NeedsQuotes(std::u16string_view argument) {
  if (argument.empty()) return true;
  for (char16_t unit : argument) {
    if (unit == u'"' || IsSpace(unit)) return true;
  }
  return false;
}

// `argument` inside quotes: a run of backslashes is doubled where a quote
// follows it (the argument's own quote, escaped, or the closing one).
void AppendQuoted(std::u16string_view argument, std::u16string& line) {
  line += u'"';
  std::size_t backslashes = 0;
  for (char16_t unit : argument) {
    if (unit == u'\\') {
      ++backslashes;
      continue;
    }
    if (unit == u'"') {
      line.append(2 * backslashes + 1, u'\\');
    } else {
      line.append(backslashes, u'\\');
    }
    backslashes = 0;
    line += unit;
  }
  line.append(2 * backslashes, u'\\');
  line += u'"';
}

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

std::u16string JoinCommandLine(const std::vector<std::u16string>& arguments) {
  std::u16string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += u' ';
    if (NeedsQuotes(arguments[i])) {
      AppendQuoted(arguments[i], line);
    } else {
      line += arguments[i];
    }
  }
  return line;
}

}  // namespace Lumvik
