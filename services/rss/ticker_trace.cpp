/*
 * Formats the readers' debug output: a tagged heading line, then one labelled line per value. Both
 * kinds are put together in a local string first and handed to debugout::Write in a single call,
 * line end included.
 */
#include "services/rss/ticker_trace.h"

#include "platform/debug/debug_output.h"
#include "platform/text/utf.h"

namespace Qor::Services::RSSReader {

namespace {

// One "<label>(<value>)\r\n" line; each label carries its own tabs and spaces.
void TraceValue(std::u16string_view label, std::u16string_view value) {
  std::u16string line(label);
  line.append(u"(").append(value).append(u")\r\n");
  debugout::Write(line);
}

// The numbers are written as signed 32-bit decimals ("%d").
void TraceNumber(std::u16string_view label, std::int32_t value) {
  // The decimal text is plain ASCII, so the conversion from UTF-8 changes no character.
  TraceValue(label, text::Utf8ToUtf16(std::to_string(value)));
}

}  // namespace

void TraceLine(std::u16string_view text) {
  std::u16string line = u"[RSSReader] - ";
  line.append(text).append(u"\r\n");
  debugout::Write(line);
}

void TraceTexts(const RSSInfo& info) {
  TraceLine(u"get data");
  TraceValue(u"\t\tTitle\t\t: ", info.strTitle.view());
  TraceValue(u"\t\tSum\t\t\t: ", info.strDescription.view());
  TraceValue(u"\t\tOtherInfo   : ", info.strOtherInfo.view());
  TraceValue(u"\t\tImage\t\t: ", info.strImagePath.view());
}

void TraceKqmxTexts(const RSSInfo& info) {
  TraceLine(u"get data");
  TraceValue(u"\t\tTitle : ", info.strTitle.view());
  TraceValue(u"\t\tSum   : ", info.strDescription.view());
  TraceNumber(u"\t\tIsRed : ", info.IsRed);
  // The speed is stored unsigned, so a value above 2147483647 shows up negative in the trace:
  // 4294967295 prints as -1.
  TraceNumber(u"\t\tSpeed : ", static_cast<std::int32_t>(info.nScrollSpeed));
  TraceNumber(u"\t\tScrollTime : ", info.iScrollTime);
}

}  // namespace Qor::Services::RSSReader
