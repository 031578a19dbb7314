#include "services/rss/ticker_trace.h"

#include "platform/debug/debug_output.h"

namespace Qor::Services::RSSReader {

void TraceLine(std::u16string_view text) {
  std::u16string line = u"[RSSReader] - ";
  line.append(text).append(u"\r\n");
  debugout::Write(line);
}

void TraceTexts(const RSSInfo& info) {
  std::u16string lines = u"[RSSReader] - get data\r\n";
  const auto add = [&lines](std::u16string_view label, const BString& value) {
    lines.append(label).append(u" : (").append(value.view()).append(u")\r\n");
  };
  add(u"\t\tTitle", info.strTitle);
  add(u"\t\tSum", info.strDescription);
  add(u"\t\tOtherInfo", info.strOtherInfo);
  add(u"\t\tImage", info.strImagePath);
  debugout::Write(lines);
}

}  // namespace Qor::Services::RSSReader
