// The description of one HTTP request as callers hand it to a client, and the
// number that names a request from submission to its end.
//
// Plain copyable values: a copy owns copies of every field. The client copies
// the record when a request is submitted, so the caller's record may change or
// go right after.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/string/bstring.h"
#include "foundation/url/web_url.h"

namespace Lumvik::Services::HTTP {

// Numbered from 1 for the life of the process; 0 and kNoRequest name nothing.
using RequestID = std::uint64_t;
inline constexpr RequestID kNoRequest = ~RequestID{0};

enum Verb : std::int32_t { Verb_Get = 0, Verb_Post = 1, Verb_Head = 2 };  // others are sent as GET

// The user agent sent when a request names none.
inline constexpr const char16_t* kDefaultUserAgent = u"Qor HTTP Service";

struct RequestInfo {
  // Positions in `flags`; the other three positions are kept but not read.
  enum Flag : std::size_t { Cookies = 1, KeepConnection = 2, OnlyIfModified = 4, Resume = 6 };

  std::int32_t verb = Verb_Get;
  calvane::WebURL location{u""};  // port 80 until a location names another
  BString body;                   // sent as its UTF-16 bytes, two per unit
  BString referrer;
  BString userAgent;                  // empty: kDefaultUserAgent
  std::vector<BString> extraHeaders;  // kept with the request, never sent
  std::array<std::uint8_t, 7> flags{1, 1, 0, 1, 0, 1, 0};
  std::int32_t rangeStart = 0;
  std::int32_t rangeEnd = 0;  // 0: to the end
  BString ifRange;
  BString ifModifiedSince;  // when set, sent as it is, and the Last-Modified memory is not asked

  bool Flag(Flag which) const { return flags[which] != 0; }
  BString AgentOrDefault() const { return userAgent.length() > 0 ? userAgent : BString(kDefaultUserAgent); }
};

}  // namespace Lumvik::Services::HTTP
