// The item's texts in 27 languages: for each row its language id and the
// three lines the item can show. The row is chosen once, from the user's
// interface language: first a row of exactly that language id, then the
// first row of the same primary language (id & 0x3FF), then English (1033).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace today {

struct TodayTextRow {
  std::uint16_t languageId;
  std::u16string_view localeTag;
  std::u16string_view tapText;        // idle or ended: the shell can be started by a tap
  std::u16string_view launchingText;  // the shell is starting
  std::u16string_view failureText;    // the shell could not be started
};

std::span<const TodayTextRow> TodayTextTable();

// Index into TodayTextTable for the user interface language `languageId`.
std::size_t ChooseLanguageRow(std::uint32_t languageId);

}  // namespace today
