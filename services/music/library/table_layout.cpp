/*
 * Builds the description of each table from the volume's layout constants and answers questions
 * about field masks. A mask selects fields by their external ids, and FieldsOf is the base of the
 * counting and checking methods. The specs are function-local statics built on first use, so the
 * pointers and references handed out, including those to single fields, stay valid while the
 * process runs.
 */
#include "services/music/library/table_layout.h"

#include <bit>
#include <stdexcept>

#include "platform/tunedeck/volume_layout.h"
#include "services/music/library/store_trace.h"
#include "services/music/library/store_types.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace volume = tunedeck::volume;

namespace {

// The key flags the player's sort orders carry (exact matching, by code unit).
constexpr edb::WORD kExactKey = 0x200;

// Texts fall under the default and count 4 whatever their length, as a record's size counts them.
std::uint32_t SizeOf(edb::CEPROPID propId) {
  switch (edb::TypeFromPropId(propId)) {
    case edb::CEVT_R8:
    case edb::CEVT_FILETIME:
    case edb::CEVT_BLOB: return 8;
    default: return 4;
  }
}

template <std::size_t N>
std::vector<FieldSpec> FieldsOfLayout(const std::array<volume::Field, N>& layout) {
  std::vector<FieldSpec> fields;
  for (const volume::Field& field : layout) fields.push_back({field.externalId, field.propId, SizeOf(field.propId)});
  return fields;
}

edb::SORTORDERSPECEX Order(std::initializer_list<volume::Field> fields, edb::WORD keyFlags = 0) {
  edb::SORTORDERSPECEX order;
  order.wKeyFlags = keyFlags;
  // wNumProps serves as the next free slot and as the final count, so the properties keep the
  // order of the list.
  for (const volume::Field& field : fields) order.rgPropID[order.wNumProps++] = field.propId;
  return order;
}

}  // namespace

TableSpec::TableSpec(std::u16string name, std::vector<FieldSpec> fields, std::vector<edb::SORTORDERSPECEX> sortOrders)
    : name_(std::move(name)), fields_(std::move(fields)), sortOrders_(std::move(sortOrders)) {
  // A mask has 32 bits, one per field, so a further field could not be requested.
  if (fields_.size() > kMaximumFields) throw std::logic_error("TableSpec: more than 32 fields");
}

const edb::SORTORDERSPECEX* TableSpec::SortSpec(std::size_t index) const {
  if (index >= sortOrders_.size()) {
    StoreTrace(u"TableSpec::sortSpec(): Illegal Index : %u/%u", index, sortOrders_.size());
    return nullptr;
  }
  return &sortOrders_[index];
}

// The result follows the table's own field order, on which the positions in a Record depend.
// Unknown bits are passed over silently; KnowsAll detects them.
std::vector<const FieldSpec*> TableSpec::FieldsOf(std::uint32_t mask) const {
  std::vector<const FieldSpec*> fields;
  for (const FieldSpec& field : fields_) {
    if (mask & field.externalId) fields.push_back(&field);
  }
  return fields;
}

std::uint32_t TableSpec::KnownFieldCount(std::uint32_t mask) const {
  return static_cast<std::uint32_t>(FieldsOf(mask).size());
}

bool TableSpec::KnowsAll(std::uint32_t mask) const {
  return KnownFieldCount(mask) == static_cast<std::uint32_t>(std::popcount(mask));
}

// Compares the whole id, unlike FieldsOf, which tests bits.
const FieldSpec* TableSpec::Field(std::uint32_t externalId) const {
  for (const FieldSpec& field : fields_) {
    if (field.externalId == externalId) return &field;
  }
  return nullptr;
}

const TableSpec& SongTable() {
  // Has no sort orders of its own, so SortSpec gives null here; the views that seek songs bring
  // their own order.
  static const TableSpec table(u"", FieldsOfLayout(volume::song::kFields), {});
  return table;
}

const TableSpec& GroupTable() {
  namespace g = volume::group;
  // With the type as leading key, a seek on the type alone finds one kind of group, and its
  // records follow in name order.
  static const TableSpec table(volume::kGroups, FieldsOfLayout(g::kFields), {Order({g::kType, g::kName}, kExactKey)});
  return table;
}

const TableSpec* TableSpecOf(std::uint32_t tableId) {
  namespace n = volume::now_playing;
  namespace p = volume::playlist;
  namespace ps = volume::playlist_song;
  static const TableSpec nowPlaying(volume::kNowPlaying, FieldsOfLayout(n::kFields), {Order({n::kIndex}, kExactKey)});
  // Index 0 orders by name alone, index 1 by type and then name; callers choose by that position.
  static const TableSpec playlists(volume::kPlaylists, FieldsOfLayout(p::kFields),
                                   {Order({p::kName}), Order({p::kType, p::kName})});
  // Leading with the playlist's uid lets a seek pick one playlist and read its songs by index.
  static const TableSpec playlistSongs(volume::kPlaylistSongs, FieldsOfLayout(ps::kFields),
                                       {Order({ps::kPlaylistUid, ps::kSongIndex}, kExactKey)});
  switch (tableId) {
    case TID_SONG: return &SongTable();
    case TID_NOWPLAYING: return &nowPlaying;
    case TID_PLAYLIST: return &playlists;
    case TID_PLAYLISTSONGS: return &playlistSongs;
    default: return nullptr;
  }
}

}  // namespace Lumvik::Services::Tunedeck::Library
