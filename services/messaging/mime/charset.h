// The code page of a charset name, as mail headers and HTML bodies name it.
//
// The name is compared in lower case: "utf-8" gives 65001; any other name is
// looked up in the platform's charset database, and an unknown name (or a
// database that cannot be opened) gives 0, the system's default code page.
// Any thread.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"

namespace Lumvik::messaging {

std::uint32_t CharsetToCodePage(const BString& charset);

}  // namespace Lumvik::messaging
