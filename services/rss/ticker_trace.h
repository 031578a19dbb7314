// The ticker's traces on the debug output: each line the readers write, and
// the texts of a fetched message. Every text is bounded by its record field
// before it gets here.
#pragma once

#include <string>
#include <string_view>

#include "services/rss/rss_info.h"

namespace Qor::Services::RSSReader {

// "[RSSReader] - <text>\r\n".
void TraceLine(std::u16string_view text);
// "[RSSReader] - get data" and the message's four texts (the Qvh and the
// registry readers).
void TraceTexts(const RSSInfo& info);
// "[RSSReader] - get data", the title, the message text, the highlight flag,
// the speed and the scroll time (the Kqmx reader).
void TraceKqmxTexts(const RSSInfo& info);

}  // namespace Qor::Services::RSSReader
