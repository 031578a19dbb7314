// Mail bodies against a plain pass over the same bytes (a memchr scan, the
// floor): body extraction of a multipart message and HTML to text of a page,
// each at 200 KB and 2 MB. Both should stay linear: the 2 MB run about ten
// times the 200 KB one.
#include "bench/common/ratio_reporter.h"

#include <cstring>
#include <string>

#include "platform/debug/debug_output.h"
#include "services/messaging/html/html_to_text_converter.h"
#include "services/messaging/mime/message_body_extractor.h"

namespace {

// Times the mail body extractor and the HTML converter on generated input of two sizes, with a
// newline count over the same bytes as the yardstick. The inputs are built together on first use,
// before a timed loop begins, and are shared by all benchmarks. Each round feeds the whole input
// in one call to a fresh parser object. main compares each parser with the scan at the small size,
// and with itself across the two sizes to show how the cost grows.
constexpr std::size_t kSmall = 200 * 1024;
constexpr std::size_t kLarge = 2 * 1024 * 1024;

std::string HtmlPage(std::size_t size) {
  std::string page = "<html><head><title>News</title><style>p { color: red; }</style></head><body>";
  // Whole blocks are added until the size is reached, so the page ends up to one block, plus the
  // closing tags, above it.
  while (page.size() < size) {
    page +=
        "<div class=\"row\"><p>Caf&eacute; prices &amp; more:&nbsp;&nbsp;see <a href=\"http://x/?a=1&b=2\">"
        "the list</a>.</p>\r\n<table><tr><td>one</td><td>two &euro;</td></tr></table><br/></div>\r\n";
  }
  return page + "</body></html>";
}

// A multipart/alternative message: a quoted-printable plain part, then an
// HTML part, then a base64 attachment, half the size each for the text parts.
std::string MultipartMessage(std::size_t size) {
  // Each line has work for the quoted-printable decoder: =C3=A9 is the two UTF-8 bytes of é, and
  // the = before the line end is a soft break, so "goes =" and "on." join to "goes on.".
  std::string plain;
  while (plain.size() < size / 2) plain += "Caf=C3=A9 and t=C3=A9a for everyone, said the line that goes =\r\non.\r\n";
  // Fills the other half with base64 lines, so the whole message comes to roughly the requested
  // size plus headers.
  std::string attachment;
  while (attachment.size() < size / 2) attachment += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9w\r\n";
  // A delimiter line is the declared boundary with two more dashes in front, so "----=_inner"
  // appears as "------=_inner"; two dashes at the end close that level. The inner level must be
  // closed before the next outer part begins.
  return "To: Someone <someone@example.org>\r\nSubject: bench\r\n"
         "Content-Type: multipart/mixed; boundary=\"----=_outer\"\r\n\r\n"
         "------=_outer\r\nContent-Type: multipart/alternative; boundary=\"----=_inner\"\r\n\r\n"
         "------=_inner\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
         plain +
         "\r\n------=_inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>html</p>\r\n"
         "------=_inner--\r\n------=_outer\r\nContent-Type: application/octet-stream\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         attachment + "\r\n------=_outer--\r\n";
}

const std::string& Input(bool html, std::size_t size) {
  static const std::string pages[] = {HtmlPage(kSmall), HtmlPage(kLarge)};
  static const std::string messages[] = {MultipartMessage(kSmall), MultipartMessage(kLarge)};
  // Any size other than kSmall selects the large input.
  return (html ? pages : messages)[size == kSmall ? 0 : 1];
}

void Scan(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    std::size_t lines = 0;
    // Each search starts just after the newline found before, over the bytes that remain. When
    // none are left or no newline follows, memchr returns null and the loop ends: "a\nb\n" gives
    // two hits, then a search of length 0.
    for (const char* p = bytes.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p))); ++p) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  // Lets the report show throughput, which can be compared between the two sizes where the plain
  // times cannot.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Extract_Body(benchmark::State& state) {
  const std::string& message = Input(false, static_cast<std::size_t>(state.range(0)));
  debugout::DebugOutputCapture quiet;
  for (auto _ : state) {
    BString receiver;
    BString body;
    // The extractor is a temporary, so it is already destroyed when the body is used on the next
    // line.
    Lumvik::messaging::MessageBodyExtractor(&receiver, &body).Feed(message.data(), message.size());
    benchmark::DoNotOptimize(body);
    // Emptied in each round so that captured output does not pile up over the iterations.
    quiet.Clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void Extract_Scan(benchmark::State& state) { Scan(state, Input(false, static_cast<std::size_t>(state.range(0)))); }

void HtmlToText_Convert(benchmark::State& state) {
  const std::string& page = Input(true, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    BString text;
    Lumvik::messaging::HtmlToTextConverter(&text).Feed(page.data(), page.size());
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void HtmlToText_Scan(benchmark::State& state) { Scan(state, Input(true, static_cast<std::size_t>(state.range(0)))); }

}  // namespace

// The arguments become part of the names as plain numbers, 204800 and 2097152, and main has to
// spell them that way.
BENCHMARK(Extract_Body)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(Extract_Scan)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlToText_Convert)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(HtmlToText_Scan)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The rows that divide 2 MB by 200 KB compare a parser with itself. The sizes differ by a factor
  // of 10.24, so linear cost shows as about that ratio.
  return bench::RunWithRatios(
      argc, argv,
      {{"extract 200 KB / memchr scan", "Extract_Body/204800", "Extract_Scan/204800"},
       {"extract 2 MB / extract 200 KB", "Extract_Body/2097152", "Extract_Body/204800"},
       {"html to text 200 KB / memchr scan", "HtmlToText_Convert/204800", "HtmlToText_Scan/204800"},
       {"html to text 2 MB / html to text 200 KB", "HtmlToText_Convert/2097152", "HtmlToText_Convert/204800"}});
}
