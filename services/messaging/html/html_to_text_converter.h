// Turns an HTML mail body (UTF-8 bytes) into the plain text scripts show,
// appended to an output string.
//
// Text shows unless it stands inside HTML but outside BODY, or inside HEAD,
// STYLE or SCRIPT (a BODY start tag closes a HEAD left open). BR and the ends
// of DIV, P, TABLE and TR give a line break (never two in a row); the ends of
// TD and TH give a space. Runs of spaces and line breaks in text become one
// space, and none follows a line break. Then the entity table
// (html_entities.h) is applied and white space trimmed from both ends of the
// whole output. Malformed HTML never fails. One converter per conversion;
// it does not own the output, which may be null (nothing is produced).
// One thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string/bstring.h"
#include "services/messaging/html/html_tokenizer.h"

namespace Lumvik::messaging {

class HtmlToTextConverter final : private HtmlTokenHandler {
 public:
  explicit HtmlToTextConverter(BString* output) : output_(output) {}

  // Converts the whole body; always true.
  bool Feed(const char* bytes, std::size_t count);

 private:
  struct TagEntry {
    std::string name;
    bool emit;    // text directly inside shows
    bool hidden;  // the element and all inside it are hidden
  };

  void OnText(std::string_view text) override;
  void OnStartTag(std::string_view name) override;
  void OnEndTag(std::string_view name) override;

  // Pops the innermost entry named `name` and all inside it, if there is one.
  void PopTo(std::string_view name);
  void AppendLineBreak();
  // Collapsing continues from what the output ends with.
  void BeginCollapsed();
  void AppendCollapsed(char16_t unit);

  BString* output_;
  std::vector<TagEntry> stack_;
  // How many entries of each name the stack holds, so that an end tag with
  // no open element costs no search.
  std::map<std::string, std::size_t, std::less<>> openCounts_;
  std::u16string text_;  // the output being built
  bool lastSpace_ = false;
  bool lastBreak_ = false;
};

}  // namespace Lumvik::messaging
