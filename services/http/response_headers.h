// The response headers a client reads back: the status code and the fields
// the system looks at, each one absent unless the response carried it.
// Plain copyable value.
#pragma once

#include <cstdint>

#include "foundation/string/bstring.h"
#include "foundation/string/optional.h"

namespace Lumvik::Services::HTTP {

struct ResponseHeaders {
  std::uint16_t statusCode = 0;
  calvane::optional<std::int32_t> contentLength;
  calvane::optional<BString> contentType;
  calvane::optional<BString> contentDescription;
  calvane::optional<BString> setCookie;
  calvane::optional<BString> lastModified;
  calvane::optional<BString> contentEncoding;
  calvane::optional<BString> eTag;
  calvane::optional<BString> contentRange;
};

}  // namespace Lumvik::Services::HTTP
