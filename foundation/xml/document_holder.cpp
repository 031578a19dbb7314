#include "foundation/xml/document_holder.h"

#include <limits>
#include <new>

#include "foundation/filestream/file_stream.h"
#include "foundation/script/fast_allocator.h"
#include "foundation/xml/markup_depth.h"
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

template <class T>
std::unique_ptr<T, FastFree> AllocateText(std::size_t count) {
  auto* block = static_cast<T*>(fast_malloc(count * sizeof(T)));
  if (!block) throw std::bad_alloc();
  return std::unique_ptr<T, FastFree>(block);
}

// NUL-terminated UTF-8 of `units`; a NUL unit stays a NUL byte (where the
// parser stops).
XmlTextBuffer ToUtf8(std::u16string_view units) {
  XmlTextBuffer utf8 = AllocateText<char>(units.size() * 3 + 1);
  char* out = utf8.get();
  text::EncodeUtf8(units, [&out](char byte) { *out++ = byte; });
  *out = 0;
  return utf8;
}

}  // namespace

void FastFree::operator()(void* block) const noexcept { fast_free(block); }

std::shared_ptr<XmlDocumentHolder> ParseXmlDocument(std::u16string_view fileUnits) noexcept {
  if (fileUnits.empty() || fileUnits.front() != kByteOrderMark) return nullptr;
  try {
    XmlTextBuffer utf8 = ToUtf8(fileUnits.substr(1));
    if (NestsDeeperThan(utf8.get(), kMaxXmlNesting)) return nullptr;
    auto holder = std::allocate_shared<XmlDocumentHolder>(detail::FastAllocator<XmlDocumentHolder>(), std::move(utf8));
    holder->document.set_allocator(AllocatePool, fast_free);
    holder->document.parse<rapidxml::parse_default>(holder->text.get());
    return holder;
  } catch (const std::exception&) {
    return nullptr;  // a parse error or exhausted memory
  }
}

std::shared_ptr<XmlDocumentHolder> LoadXmlDocument(const URL& location) noexcept {
  try {
    FileStream stream;
    if (!stream.Open(location.ToString().text())) return nullptr;
    const std::uint32_t size = stream.GetSize();
    if (size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return nullptr;
    // An odd byte count drops its last byte.
    auto units = AllocateText<char16_t>(size / 2 + 1);
    const std::int32_t read = stream.Read(units.get(), static_cast<std::int32_t>(size / 2 * 2));
    stream.Close();
    if (read <= 0) return nullptr;
    return ParseXmlDocument(std::u16string_view(units.get(), static_cast<std::size_t>(read) / 2));
  } catch (const std::exception&) {
    return nullptr;
  }
}

rapidxml::xml_node<char>* RootElement(const XmlDocumentHolder& holder) {
  for (auto* node = holder.document.first_node(); node; node = node->next_sibling()) {
    if (node->type() == rapidxml::node_element) return node;
  }
  return nullptr;
}

}  // namespace calvane
