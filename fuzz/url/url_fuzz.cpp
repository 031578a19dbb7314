// Parses arbitrary UTF-8 text as a location and a web location and runs
// every reading, editing, resolving and comparing operation over it.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "foundation/url/url.h"
#include "foundation/url/web_url.h"

using calvane::URL;
using calvane::WebURL;

namespace {

void Exercise(const URL& url) {
  for (int flags = 0; flags < 4; ++flags) url.ToString(flags);
  BString name;
  url.GetFileName(name);
  url.GetPath();
  url.BuildQuery();
  URL::GetRelation(url, url);
  URL::GetRelation(url, URL(u"\\a\\b\\f.txt"));
  try {
    URL::MakeAbsolute(URL(u"\\dir\\app.exe"), url);
  } catch (const std::runtime_error&) {
  }
  try {
    url.MakeAbsolute(URL(u"x\\y.xml?k=v"));
  } catch (const std::runtime_error&) {
  }
  URL popped(url);
  while (popped.PopFrontSegment().length() > 0) {
  }
  URL edited(url);
  edited.RemoveFileName();
  edited.AppendPath(u"p");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const BString text = __UTF8ToBString(reinterpret_cast<const char*>(data), size);
  const URL url(text);
  Exercise(url);

  const WebURL web(text);
  Exercise(web);
  web.GetHost();
  web.GetUser();
  web.GetPassword();
  web.GetPort();
  return 0;
}
