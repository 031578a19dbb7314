// A response from a hostile server: the bytes up to the first blank line are
// its head (status line, fields, folded lines), the rest its body, inflated
// the way the client reads it (576-byte reads) into a sink that only counts.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "platform/wininet/response_head.h"
#include "services/http/body_inflater.h"

namespace {

class CountingBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return c; }
};

void ReadHead(std::string_view head) {
  wininet::ResponseHead parsed;
  while (!head.empty()) {
    const auto end = head.find('\n');
    parsed.AddLine(head.substr(0, end));
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  parsed.StatusCode();
  for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Last-Modified", "ETag"})
    parsed.Find(name);
}

void InflateBody(std::string_view body) {
  CountingBuffer counting;
  std::ostream sink(&counting);
  Lumvik::Services::HTTP::BodyInflater inflater;
  for (std::size_t at = 0; at < body.size(); at += 576) {
    const std::string_view chunk = body.substr(at, 576);
    const auto result = inflater.Inflate(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size(), sink);
    if (result == Lumvik::Services::HTTP::BodyInflater::Result::Failed) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view response(reinterpret_cast<const char*>(data), size);
  const auto blank = response.find("\r\n\r\n");
  ReadHead(response.substr(0, blank));
  if (blank != std::string_view::npos) InflateBody(response.substr(blank + 4));
  return 0;
}
