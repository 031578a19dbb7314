#include "foundation/xml/document_holder.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "foundation/filestream/file_stream.h"
#include "foundation/script/fast_allocator.h"
#include "foundation/xml/markup_depth.h"
#include "foundation/xml/markup_line.h"
#include "platform/lua/allocator.h"
#include "platform/text/utf.h"

namespace calvane {

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// The parser's pool allocator: it must never answer null.
void* AllocatePool(std::size_t size) {
  void* block = fast_malloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}

XmlTextBuffer AllocateText(std::size_t bytes) {
  auto* block = static_cast<char*>(fast_malloc(bytes));
  if (!block) throw std::bad_alloc();
  return XmlTextBuffer(block);
}

// UTF-8 takes at most 3 bytes for each 16-bit unit (a pair of surrogates
// takes 4 for its two units).
constexpr std::size_t kMaxUtf8PerUnit = 3;

// Writes the NUL-terminated UTF-8 of `units` at `out`; a NUL unit stays a NUL
// byte (where the parser stops). `out` may lie in the same buffer before
// `units` when it has kMaxUtf8PerUnit bytes of room for each unit: every unit
// is then read before its bytes are written, and the bytes never reach a unit
// still to be read.
void WriteUtf8(std::u16string_view units, char* out) {
  text::EncodeUtf8(units, [&out](char byte) { *out++ = byte; });
  *out = 0;
}

// Drops the little-endian byte-order mark from the front of `fileUnits`;
// false when they do not start with it.
bool DropMark(std::u16string_view& fileUnits) {
  if (fileUnits.empty() || fileUnits.front() != kByteOrderMark) return false;
  fileUnits.remove_prefix(1);
  return true;
}

// Sets `*problem` (when asked for) and answers null.
std::shared_ptr<XmlDocumentHolder> Fails(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
  return nullptr;
}

// Parses the NUL-terminated UTF-8 in `utf8`, which the document keeps. The
// parser writes into its text, so a problem's line is counted on a copy.
std::shared_ptr<XmlDocumentHolder> ParseUtf8(XmlTextBuffer utf8, std::string* problem) {
  if (NestsDeeperThan(utf8.get(), kMaxXmlNesting)) {
    return Fails(problem, "has elements nested deeper than " + std::to_string(kMaxXmlNesting));
  }
  const std::string original = problem ? std::string(utf8.get()) : std::string();
  auto holder = std::allocate_shared<XmlDocumentHolder>(detail::FastAllocator<XmlDocumentHolder>(), std::move(utf8));
  holder->document.set_allocator(AllocatePool, fast_free);
  try {
    holder->document.parse<rapidxml::parse_default>(holder->text.get());
  } catch (const rapidxml::parse_error& error) {
    const std::size_t offset = static_cast<std::size_t>(error.where<char>() - holder->text.get());
    return Fails(problem, std::string("does not parse: ") + error.what() + " at line " +
                              std::to_string(LineAt(original, offset)));
  }
  return holder;
}

constexpr const char* kNotUtf16 = "is not UTF-16 with its byte-order mark";
constexpr const char* kTooLarge = "is too large to read";

}  // namespace

void FastFree::operator()(void* block) const noexcept { fast_free(block); }

std::shared_ptr<XmlDocumentHolder> ParseXmlDocument(std::u16string_view fileUnits) noexcept {
  if (!DropMark(fileUnits)) return nullptr;
  try {
    XmlTextBuffer utf8 = AllocateText(fileUnits.size() * kMaxUtf8PerUnit + 1);
    WriteUtf8(fileUnits, utf8.get());
    return ParseUtf8(std::move(utf8), nullptr);
  } catch (const std::exception&) {
    return nullptr;  // exhausted memory
  }
}

std::shared_ptr<XmlDocumentHolder> LoadXmlDocument(const URL& location, std::string* problem) noexcept {
  try {
    FileStream stream;
    errno = 0;
    if (!stream.Open(location.ToString().text())) {
      const int reason = errno;
      return Fails(problem, reason ? std::string("cannot be opened: ") + std::strerror(reason) : "cannot be opened");
    }
    const std::uint32_t size = stream.GetSize();
    if (size == 0) return Fails(problem, "is empty");
    if (size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return Fails(problem, kTooLarge);
    // One buffer serves the file and its UTF-8: the file's units are read
    // into its last two thirds and converted forward to its start, in place.
    // An odd byte count drops its last byte.
    const std::size_t fileUnits = size / 2;
    const std::size_t unitsOffset = (fileUnits * (kMaxUtf8PerUnit - 2) + 1) / 2 * 2;  // even, for the units
    XmlTextBuffer buffer = AllocateText(unitsOffset + fileUnits * 2 + 1);
    auto* units = reinterpret_cast<char16_t*>(buffer.get() + unitsOffset);
    const std::int32_t read = stream.Read(units, static_cast<std::int32_t>(fileUnits * 2));
    stream.Close();
    if (read < 0) return Fails(problem, "cannot be read");
    std::u16string_view file(units, static_cast<std::size_t>(read) / 2);
    if (!DropMark(file)) return Fails(problem, kNotUtf16);
    WriteUtf8(file, buffer.get());
    return ParseUtf8(std::move(buffer), problem);
  } catch (const std::exception&) {
    return Fails(problem, kTooLarge);  // exhausted memory
  }
}

rapidxml::xml_node<char>* RootElement(const XmlDocumentHolder& holder) {
  for (auto* node = holder.document.first_node(); node; node = node->next_sibling()) {
    if (node->type() == rapidxml::node_element) return node;
  }
  return nullptr;
}

}  // namespace calvane
