// The records of the music pages: songs (MusicInfo), user playlists
// (PlaylistInfo), rows of the expandable artist/album tree (MusicTreeInfo),
// the current track's properties (MusicPropertyInfo) and the condition list
// of a query (MusicWhereConditions).
//
// Songs, playlists and tree rows are counted (interlocked) and shared
// between the database's current lists and the results handed to scripts; a
// tree row's Parent is not owned (its parent row holds it as a child) and
// turns null when the parent lets the row go or is destroyed, so a row kept
// after its tree changed never names a freed parent.
// UI thread, except the counts.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/script/intrusive.h"
#include "foundation/script/script_object.h"
#include "foundation/string/bstring.h"

namespace Lumvik::database {

// The base of the shared records; boost::intrusive_ptr holds them by it.
class CountedRecord : public IntrusiveCounted {
 public:
  friend void intrusive_ptr_add_ref(CountedRecord* record) noexcept { IntrusiveAddRef(record); }
  friend void intrusive_ptr_release(CountedRecord* record) noexcept { IntrusiveRelease(record); }
};

inline constexpr std::int32_t SONG_STATUS_DRM_VALID = 128;
inline constexpr std::int32_t SONG_STATUS_DRM_INVALID = 256;

struct MusicInfo : CountedRecord {
  BString ArtPath;
  BString Artist;
  BString Title;
  BString Album;
  BString Genre;
  BString Composer;
  BString FilePath;
  std::int32_t State = 0;
  bool IsRealized = false;  // kept for the engine's list items
};

struct PlaylistInfo : CountedRecord {
  BString Name;
  BString PLPath;
  bool IsWmp = false;
  BString UID;  // "ID" and the playlist's number
};

enum MusicTreeFold : std::int32_t { FOLD_NONE = 0, FOLD_COLLAPSED = 1, FOLD_EXPANDED = 2 };
enum MusicTreeType : std::int32_t { TYPE_NONE = 0, TYPE_ALLSONGS = 1, TYPE_ARTIST = 2, TYPE_ALBUM = 3 };

class MusicTreeInfo : public CountedRecord {
 public:
  using Ptr = boost::intrusive_ptr<MusicTreeInfo>;

  MusicTreeInfo() = default;
  MusicTreeInfo(MusicTreeFold fold, std::int32_t level, MusicTreeType type, BString title, MusicTreeInfo* parent)
      : Fold(fold), Level(level), Type(type), Title(std::move(title)), Parent(parent) {}
  MusicTreeInfo(const MusicTreeInfo&) = delete;
  MusicTreeInfo& operator=(const MusicTreeInfo&) = delete;
  ~MusicTreeInfo() override { DropChildren(); }

  const BString& GetTitle() const { return Title; }
  void SetTitle(const BString& title) {
    if (title.view() != Title.view()) Title = title;
  }
  void Collapse() {
    Fold = FOLD_COLLAPSED;
    DropChildren();
  }
  // Lets the children go; those kept elsewhere no longer name this row.
  void DropChildren() {
    for (const Ptr& child : children) child->Parent = nullptr;
    children.clear();
  }

  MusicTreeFold Fold = FOLD_NONE;
  std::int32_t Level = 0;  // 0 top, 1, 2
  MusicTreeType Type = TYPE_NONE;
  BString Title;
  MusicTreeInfo* Parent = nullptr;
  std::vector<Ptr> children;
};

// The current track as the music pages show it.
struct MusicPropertyInfo {
  BString Title;
  BString Length;
  BString Location;  // the full file path
  BString Artist;
  BString Album;
  BString Genre;
  BString Composer;

  // The part of Location after its last backslash; the whole Location when
  // it has none or only a leading one.
  BString Filename() const;
};

// The conditions of one query, in order: each a text or a number.
class MusicWhereConditions {
 public:
  using Condition = std::variant<BString, std::int32_t>;

  void AddCondition(BString text) { conditions_.emplace_back(std::move(text)); }
  void AddIntCondition(std::int32_t number) { conditions_.emplace_back(number); }

  std::size_t Count() const { return conditions_.size(); }
  const Condition& At(std::size_t index) const { return conditions_[index]; }
  // A number condition as it is; a text read as a decimal number from
  // `skip` units on (as _wtol reads it).
  std::int32_t NumberAt(std::size_t index, std::size_t skip = 0) const;

 private:
  std::vector<Condition> conditions_;
};

// A BString of the units of `text`.
inline BString ToBString(std::u16string_view text) {
  return BString(text.data(), static_cast<std::int32_t>(text.size()));
}

// _wtol of `text` from `skip` units on: blanks, a sign, decimal digits; 0
// when no digit follows or the text is shorter.
std::int32_t ReadLeadingNumber(std::u16string_view text, std::size_t skip = 0);

}  // namespace Lumvik::database

// Events (the list generators' `ItemCreated`) hand songs to script handlers
// as objects of the music module's class, each holding a count of its record.
template <>
struct calvane::ScriptType<Lumvik::database::MusicInfo> : calvane::ScriptTypeSlot<Lumvik::database::MusicInfo> {};
