/*
 * Gives SQLite two abilities based on ICU: a function that strips diacritics, so that plain
 * letters can match accented names, and a collation that sorts text by the system's locale. The
 * two register functions attach them to a connection, and SQLite then calls the callbacks while it
 * runs queries that name them. Both must be registered on a connection before such a query is
 * prepared on it. The collator is shared by all comparisons on that connection, which owns it.
 */
#include "services/weather/cities/locale_sql.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "services/weather/sqlite3x/database_error.h"

namespace Lumvik::Services::cities {

namespace {

// Applies to the text after stripping. Longer text gives SQL NULL, which no LIKE matches.
constexpr std::size_t kMaxStrippedUnits = 512;
// The collation looks at the first 255 bytes of a key: 127 whole units.
constexpr std::size_t kMaxCollatedUnits = 127;

// The text without combining marks, or false when ICU cannot map it.
bool StripDiacritics(std::u16string_view text, icu::UnicodeString& result) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return false;
  // Refers to the caller's characters without copying them; false says that they need not end in a
  // NUL.
  const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
  const icu::UnicodeString decomposed = decompose->normalize(source, status);
  if (U_FAILURE(status)) return false;
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Decomposing has split é into e and a combining accent, and only the accent is dropped here.
    // A letter such as ø has no decomposition and stays as it is.
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    // Steps over both units of a surrogate pair, so a character outside the basic plane is kept
    // whole.
    i += U16_LENGTH(c);
  }
  // Joins again what decomposing split for other reasons, such as Hangul syllables.
  result = compose->normalize(kept, status);
  return U_SUCCESS(status);
}

void StripDiacriticsFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  const auto* units = static_cast<const char16_t*>(sqlite3_value_text16(arguments[0]));
  // SQL NULL arrives as a null pointer and is answered with empty text, not NULL.
  if (!units) {
    sqlite3_result_text16(context, u"", 0, SQLITE_STATIC);
    return;
  }
  // Asked for after the text, because fetching the text may convert the value to UTF-16 and so
  // change its size. Two bytes make one unit.
  const int bytes = sqlite3_value_bytes16(arguments[0]);
  const std::u16string_view text(units, static_cast<std::size_t>(bytes / 2));
  if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; })) {
    // ASCII carries no diacritics (the common case, spared the normalizers).
    if (text.size() > kMaxStrippedUnits)
      sqlite3_result_null(context);
    else
      sqlite3_result_text16(context, units, bytes, SQLITE_TRANSIENT);
    return;
  }
  icu::UnicodeString stripped;
  if (!StripDiacritics(text, stripped)) {
    sqlite3_result_text16(context, u"", 0, SQLITE_STATIC);
  } else if (stripped.length() > static_cast<std::int32_t>(kMaxStrippedUnits)) {
    sqlite3_result_null(context);
  } else {
    // SQLite must take its own copy, since the string is destroyed when this function returns.
    sqlite3_result_text16(context, stripped.getBuffer(), stripped.length() * 2, SQLITE_TRANSIENT);
  }
}

// A key as the collation sees it: at most its first units, up to a NUL.
std::u16string_view CollationKey(const void* data, int bytes) {
  std::u16string_view key(static_cast<const char16_t*>(data), static_cast<std::size_t>(bytes) / 2);
  key = key.substr(0, std::min(key.size(), kMaxCollatedUnits));
  return key.substr(0, key.find(u'\0'));
}

int SortCollation(void* collator, int leftBytes, const void* left, int rightBytes, const void* right) {
  const std::u16string_view a = CollationKey(left, leftBytes);
  const std::u16string_view b = CollationKey(right, rightBytes);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult order = static_cast<icu::Collator*>(collator)->compare(
      a.data(), static_cast<std::int32_t>(a.size()), b.data(), static_cast<std::int32_t>(b.size()), status);
  if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
  // Decides when ICU calls the keys equal or fails. Keys that differ in their units thus keep a
  // fixed order; only keys alike in the part compared count as equal.
  const int units = a.compare(b);
  return units < 0 ? -1 : (units > 0 ? 1 : 0);
}

void DestroyCollator(void* collator) { delete static_cast<icu::Collator*>(collator); }

// The system's locale; the C locale (ICU's "en_US_POSIX", which puts every
// capital before every small letter) sorts as the root locale does.
icu::Locale SortLocale() {
  const icu::Locale& system = icu::Locale::getDefault();
  return std::string_view(system.getVariant()) == "POSIX" ? icu::Locale::getRoot() : system;
}

}  // namespace

void RegisterStripDiacritics(sqlite3x::connection& connection) {
  // The argument count of 1 lets the callback read its first argument without a check. The
  // deterministic flag tells SQLite that equal input gives equal output.
  if (sqlite3_create_function16(connection.open_handle(), u"stripdiacritics", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                nullptr, StripDiacriticsFunction, nullptr, nullptr) != SQLITE_OK) {
    throw sqlite3x::database_error(connection);
  }
}

void RegisterSortCollation(sqlite3x::connection& connection) {
  sqlite3* db = connection.open_handle();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(SortLocale(), status));
  if (U_FAILURE(status) || !collator) throw sqlite3x::database_error("unable to create the sort collation");
  // SQLite does not call the destroy callback when this registration fails, so the unique_ptr must
  // keep the collator until success is known. The aligned encoding ensures that keys can be read
  // as 16-bit units.
  if (sqlite3_create_collation_v2(db, "sort", SQLITE_UTF16_ALIGNED, collator.get(), SortCollation, DestroyCollator) !=
      SQLITE_OK) {
    throw sqlite3x::database_error(connection);
  }
  collator.release();  // the connection owns it now
}

}  // namespace Lumvik::Services::cities
