/*
 * Converts bytes of a numbered code page to UTF-16 and finds code pages by number or by charset
 * name, all from one fixed table. MultiByteToWideChar first replaces kAnsiCodePage by the current
 * ANSI page, sends UTF-8 to the text layer, and hands other pages to ICU under the converter name
 * in their table entry. The ANSI page lives in the locked state behind State(), where the test
 * face can change it.
 */
#include "platform/codepage/code_pages.h"

#include <unicode/ucnv.h>

#include <array>
#include <memory>
#include <string>

#include "platform/codepage/code_page_table.h"
#include "platform/codepage/test_control.h"
#include "platform/text/utf.h"

namespace codepage {
namespace detail {
namespace {

// Both lookups scan from the top and hand out pointers into this array, so the rows need no
// numeric order, but an alias listed in two rows would resolve to the upper one.
const CodePageEntry kCodePages[] = {
    {437, "ibm-437_P100-1995", {"ibm437", "cp437"}},
    {850, "ibm-850_P100-1995", {"ibm850", "cp850"}},
    {852, "ibm-852_P100-1995", {"ibm852", "cp852"}},
    {866, "ibm-866_P100-1995", {"ibm866", "cp866"}},
    {874, "windows-874-2000", {"windows-874", "tis-620"}},
    {932, "ibm-943_P15A-2003", {"shift_jis", "windows-31j", "x-sjis", "sjis"}},
    {936, "windows-936-2000", {"gb2312", "gbk", "x-gbk", "cp936"}},
    {949, "windows-949-2000", {"ks_c_5601-1987", "ks_c_5601", "korean"}},
    {950, "windows-950-2000", {"big5", "cp950"}},
    {1200, "UTF-16LE", {"utf-16", "utf-16le", "unicode"}},
    {1201, "UTF-16BE", {"utf-16be", "unicodefffe"}},
    {1250, "windows-1250", {"windows-1250", "x-cp1250"}},
    {1251, "windows-1251", {"windows-1251", "x-cp1251"}},
    {1252, "windows-1252", {"windows-1252", "x-cp1252"}},
    {1253, "windows-1253", {"windows-1253"}},
    {1254, "windows-1254", {"windows-1254"}},
    {1255, "windows-1255", {"windows-1255"}},
    {1256, "windows-1256", {"windows-1256"}},
    {1257, "windows-1257", {"windows-1257"}},
    {1258, "windows-1258", {"windows-1258"}},
    {10000, "macintosh", {"macintosh", "x-mac-roman"}},
    {20127, "US-ASCII", {"us-ascii", "ascii"}},
    {20866, "KOI8-R", {"koi8-r", "koi8"}},
    {21866, "KOI8-U", {"koi8-u"}},
    {28591, "ISO-8859-1", {"iso-8859-1", "latin1"}},
    {28592, "ISO-8859-2", {"iso-8859-2", "latin2"}},
    {28593, "ISO-8859-3", {"iso-8859-3"}},
    {28594, "ISO-8859-4", {"iso-8859-4"}},
    {28595, "ISO-8859-5", {"iso-8859-5"}},
    {28596, "ISO-8859-6", {"iso-8859-6"}},
    {28597, "ISO-8859-7", {"iso-8859-7"}},
    {28598, "ISO-8859-8", {"iso-8859-8"}},
    {28599, "ISO-8859-9", {"iso-8859-9", "latin5"}},
    {28603, "ISO-8859-13", {"iso-8859-13"}},
    {28605, "ISO-8859-15", {"iso-8859-15", "latin-9"}},
    {50220, "ISO-2022-JP", {"iso-2022-jp", "csiso2022jp"}},
    {51932, "EUC-JP", {"euc-jp", "x-euc-jp"}},
    {51949, "EUC-KR", {"euc-kr"}},
    {52936, "HZ", {"hz-gb-2312"}},
    {54936, "GB18030", {"gb18030"}},
    {65000, "UTF-7", {"utf-7"}},
    {65001, "UTF-8", {"utf-8", "utf8"}},
};

// ICU's name for the converter `name` resolves to, or empty.
std::string CanonicalConverterName(const char* name) {
  // Index 0 of ICU's alias list is the converter's canonical name. An unknown name may give null
  // without a failure code, hence the second check before a string is built from it.
  UErrorCode error = U_ZERO_ERROR;
  const char* canonical = ucnv_getAlias(name, 0, &error);
  if (U_FAILURE(error) || !canonical) return {};
  return canonical;
}

// The canonical converter names of kCodePages, in the same order.
const std::array<std::string, std::size(kCodePages)>& CanonicalNames() {
  // Built once, on the first call. A converter ICU does not know leaves an empty string in its
  // place, which keeps the indexes in step with kCodePages.
  static const auto names = [] {
    std::array<std::string, std::size(kCodePages)> result;
    for (std::size_t i = 0; i < result.size(); ++i) result[i] = CanonicalConverterName(kCodePages[i].converter);
    return result;
  }();
  return names;
}

}  // namespace

const CodePageEntry* FindCodePage(std::uint32_t codePage) {
  for (const CodePageEntry& entry : kCodePages) {
    if (entry.codePage == codePage) return &entry;
  }
  return nullptr;
}

const CodePageEntry* FindCharset(std::string_view name) {
  // ICU takes a terminated string, so an embedded NUL would cut the name short and let "utf-8",
  // NUL, "x" pass as "utf-8".
  if (name.empty() || name.size() > 64 || name.find('\0') != std::string_view::npos) return nullptr;
  const std::string terminated(name);
  for (const CodePageEntry& entry : kCodePages) {
    for (const char* alias : entry.names) {
      // The table's own names come first, so they win over whatever converter ICU would pick. The
      // comparison ignores case, hyphens, underscores and spaces: "UTF_8" finds 65001 and
      // "Latin-1" finds 28591.
      if (ucnv_compareNames(alias, terminated.c_str()) == 0) return &entry;
    }
  }
  // A name missing from the table may still be an ICU alias of a converter in it. Both sides are
  // reduced to canonical names, and the matching index gives the row. Returning on an empty result
  // keeps an unknown name from matching an empty slot.
  const std::string canonical = CanonicalConverterName(terminated.c_str());
  if (canonical.empty()) return nullptr;
  const auto& canonicalNames = CanonicalNames();
  for (std::size_t i = 0; i < canonicalNames.size(); ++i) {
    if (canonicalNames[i] == canonical) return &kCodePages[i];
  }
  return nullptr;
}

stand_in::StandIn<TestState>& State() { return stand_in::Everlasting<stand_in::StandIn<TestState>>(); }

}  // namespace detail

namespace {

// Lets unique_ptr close the converter on each return path of ConvertWithIcu.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Expects fewer than INT32_MAX bytes, since the lengths and the extra unit below are cast to
// 32-bit integers; MultiByteToWideChar checks this. Bytes that cannot be mapped do not fail the
// conversion, because ICU's default callback puts in a substitute character.
bool ConvertWithIcu(const char* converterName, std::string_view bytes, std::u16string& out) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName, &error));
  if (U_FAILURE(error)) return false;
  // No code page gives more UTF-16 units than it has bytes, except UTF-7
  // and the shift-encoded ones at their worst; the second pass covers them.
  out.resize(bytes.size() + 1);
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t written =
      ucnv_toUChars(converter.get(), out.data(), static_cast<std::int32_t>(out.size()), bytes.data(), length, &error);
  // On overflow ICU still returns the full length needed, which sizes the second try. The error
  // must be reset first, as ICU calls return at once when they are given a failure code.
  if (error == U_BUFFER_OVERFLOW_ERROR) {
    error = U_ZERO_ERROR;
    out.resize(static_cast<std::size_t>(written) + 1);
    written =
        ucnv_toUChars(converter.get(), out.data(), static_cast<std::int32_t>(out.size()), bytes.data(), length, &error);
  }
  if (U_FAILURE(error)) {
    out.clear();
    return false;
  }
  // Drops the spare unit kept for the terminator: "abc" in 1252 gets a buffer of 4, writes 3 and
  // ends with size 3.
  out.resize(static_cast<std::size_t>(written));
  return true;
}

}  // namespace

bool IsValidCodePage(std::uint32_t codePage) { return detail::FindCodePage(codePage) != nullptr; }

std::uint32_t GetACP() { return detail::State().Lock().test().ansiCodePage; }

bool MultiByteToWideChar(std::uint32_t codePage, std::string_view bytes, std::u16string& out) {
  out.clear();
  // Done before the UTF-8 test, so an ANSI page set to UTF-8 takes that branch as well.
  if (codePage == kAnsiCodePage) codePage = GetACP();
  if (codePage == kUtf8) {
    out = text::Utf8ToUtf16(bytes);
    return true;
  }
  const detail::CodePageEntry* entry = detail::FindCodePage(codePage);
  if (!entry) return false;
  // ConvertWithIcu adds one to the length, so INT32_MAX itself is refused too; 2147483646 bytes is
  // the most that passes. `out` is already empty on this return and on the one for an unknown
  // page.
  if (bytes.size() >= static_cast<std::size_t>(INT32_MAX)) return false;
  return ConvertWithIcu(entry->converter, bytes, out);
}

namespace testing {

TestControl::TestControl() { detail::State().StartRecording(); }
TestControl::~TestControl() { detail::State().Reset(); }

void TestControl::SetAnsiCodePage(std::uint32_t codePage) {
  // A number that is not in the table is ignored without notice, and the ANSI page stays as it
  // was.
  if (IsValidCodePage(codePage)) detail::State().Lock().test().ansiCodePage = codePage;
}

void TestControl::FailMultiLanguageCreation(int nth) {
  detail::State().Lock().test().multiLanguageCreation.FailNth(nth);
}

}  // namespace testing
}  // namespace codepage
