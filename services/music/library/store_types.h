// The music library store's requests and records: a query of a numbered view,
// an insertion into a table, and the typed records both carry.
//
// A record holds the requested fields in field-index order, each a number or
// a text (a missing text is the empty text); texts have no length limit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace Lumvik::Services::Tunedeck::Library {

// Table ids.
inline constexpr std::uint32_t TID_NULL = 0;
inline constexpr std::uint32_t TID_SONG = 1;
inline constexpr std::uint32_t TID_NOWPLAYING = 2;
inline constexpr std::uint32_t TID_PLAYLIST = 3;
inline constexpr std::uint32_t TID_PLAYLISTSONGS = 4;

// Return codes of the store's operations.
enum StoreResult : std::uint32_t {
  kStoreOk = 0,
  kStoreFailed = 1,
  kStoreNoSuchTableOrView = 2,
  kStoreUnknownField = 3,
  kStoreRequiredFieldMissing = 5,
  kStoreNotMounted = 8,
};

using FieldValue = std::variant<std::int32_t, std::u16string>;

struct Record {
  std::vector<FieldValue> fields;

  std::int32_t Number(std::size_t index) const;
  // The empty text when the field is a number.
  const std::u16string& Text(std::size_t index) const;
};

struct StoreQuery {
  // Filled by the caller.
  std::uint32_t viewId = 0;
  std::uint32_t fields = 0;  // an OR of external field ids of the view's table
  std::array<FieldValue, 3> parameters{0, 0, 0};
  // Filled by the store.
  std::uint32_t recordSize = 0;  // bytes, 4 per number or text as the player's records count them
  std::vector<Record> records;
  std::uint32_t elapsedMilliseconds = 0;
};

struct StoreInsert {
  std::uint32_t tableId = 0;
  std::uint32_t fields = 0;
  std::vector<Record> records;
  std::uint32_t written = 0;  // out
};

}  // namespace Lumvik::Services::Tunedeck::Library
