// Loading a 1 MB UTF-16 XML file through XmlDocument against rapidxml
// parsing the same 16-bit text directly, from the file and from memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <rapidxml/rapidxml.hpp>

#include "bench/common/ratio_reporter.h"
#include "foundation/xml/document_holder.h"
#include "foundation/xml/xml_document.h"
#include "platform/device/device_path.h"
#include "platform/text/utf.h"

namespace {

// Counted in bytes of 16-bit text: 1,048,576 bytes are 524,288 units.
constexpr std::size_t kTargetBytes = 1 << 20;

// A launcher-like page list: nested elements, attributes, Latin, accented
// and Cyrillic text, entities and comments.
std::u16string MakeDocument() {
  std::string utf8 = "<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<pages>\n";
  // The size is an estimate that takes each UTF-8 byte for one 16-bit unit. The ten-letter
  // Cyrillic word is 20 bytes here and counts as 40, though it takes 20 in UTF-16.
  for (int page = 0; utf8.size() * 2 < kTargetBytes; ++page) {
    utf8 += "  <!-- page " + std::to_string(page) + " -->\n";
    utf8 += "  <page id=\"" + std::to_string(page) + "\" visible=\"true\" title=\"Caf\xC3\xA9 &amp; more\">\n";
    for (int item = 0; item < 8; ++item) {
      utf8 += "    <item kind=\"program\" order=\"" + std::to_string(item) +
              "\"><name>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBE\xD0\xB6\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5 " +
              std::to_string(item) + "</name><path>\\Program Files\\App" + std::to_string(item) +
              "\\app.exe</path><icon index=\"3\"/></item>\n";
    }
    utf8 += "  </page>\n";
  }
  utf8 += "</pages>\n";
  // The byte order mark becomes unit 0, which ParseRaw steps over.
  return u'\xFEFF' + text::Utf8ToUtf16(utf8);
}

struct Fixture {
  // Makes a fresh temporary folder the device root, so that the device path `\pages.xml` and the
  // raw host path reach the same file.
  Fixture() : units(MakeDocument()) {
    std::string folder = (std::filesystem::temp_directory_path() / "lumvik-xml-bench-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so `folder` holds the real name only after
    // this call.
    if (!mkdtemp(folder.data())) std::abort();
    root = folder;
    device::SetRoot(root);
    // Units go out in the host's byte order. The stream is a temporary, closed at the end of this
    // statement, so the file is complete before anything opens it.
    std::ofstream(root / "pages.xml", std::ios::binary)
        .write(reinterpret_cast<const char*>(units.data()), static_cast<std::streamsize>(units.size() * 2));
  }
  // Runs at process exit, since the one Fixture is a function-local static.
  ~Fixture() {
    device::SetRoot({});
    std::filesystem::remove_all(root);
  }
  std::u16string units;  // the file's text, mark first
  std::filesystem::path root;
};

// The first call builds the text and the file; later calls return the same fixture.
Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

// rapidxml over the 16-bit text, in place in `text` (NUL-terminated).
void ParseRaw(char16_t* text) {
  // The document object carries its own node pool, so it goes on the heap rather than the stack.
  auto document = std::make_unique<rapidxml::xml_document<char16_t>>();
  // parse_default writes terminators and expanded entities into the buffer, so a buffer can be
  // parsed only once.
  document->parse<rapidxml::parse_default>(text + 1);  // after the mark
  benchmark::DoNotOptimize(document->first_node());
}

void Load_XmlDocument(benchmark::State& state) {
  const calvane::URL location(u"\\pages.xml");
  // Called for its effect: the root must be set and the file written before the timed loop starts.
  Files();
  for (auto _ : state) {
    const calvane::XmlNode root = calvane::XmlDocument::Create(location);
    if (!root.IsValid()) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Files().units.size() * 2));
}

void Load_RawRapidxml(benchmark::State& state) {
  const std::string path = (Files().root / "pages.xml").string();
  for (auto _ : state) {
    const int file = ::open(path.c_str(), O_RDONLY);
    const auto size = static_cast<std::size_t>(::lseek(file, 0, SEEK_END));
    ::lseek(file, 0, SEEK_SET);
    // One unit more than the file holds, for the terminator rapidxml needs.
    std::unique_ptr<char16_t[]> text(new char16_t[size / 2 + 1]);
    const ssize_t read = ::read(file, text.get(), size);
    ::close(file);
    text[static_cast<std::size_t>(read) / 2] = 0;
    ParseRaw(text.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Files().units.size() * 2));
}

void Parse_XmlDocument(benchmark::State& state) {
  const std::u16string& units = Files().units;
  for (auto _ : state) benchmark::DoNotOptimize(calvane::ParseXmlDocument(units));
}

void Parse_RawRapidxml(benchmark::State& state) {
  const std::u16string& units = Files().units;
  for (auto _ : state) {
    std::unique_ptr<char16_t[]> text(new char16_t[units.size() + 1]);
    // The copy is timed too: parsing alters its input, and the shared `units` must stay intact for
    // the next iteration.
    std::copy(units.begin(), units.end(), text.get());
    text[units.size()] = 0;
    ParseRaw(text.get());
  }
}

BENCHMARK(Load_XmlDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_RawRapidxml)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_XmlDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(Parse_RawRapidxml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each entry is a label and two of the benchmark names registered above, so renaming a benchmark
  // means changing it here as well.
  return bench::RunWithRatios(
      argc, argv,
      {{"load 1 MB UTF-16 file: XmlDocument / raw rapidxml", "Load_XmlDocument", "Load_RawRapidxml"},
       {"parse in memory: XmlDocument / raw rapidxml", "Parse_XmlDocument", "Parse_RawRapidxml"}});
}
