/*
 * Turns the registry's card list into the vector of storage names that queries copy. A rebuild
 * reads the text, parses it without the lock and swaps the result in under it, so a reader gets
 * either the old list or the new one, not a mixture.
 */
#include "services/music/library/storage_names.h"

#include "platform/tunedeck/information.h"
#include "platform/tunedeck/music_files.h"
#include "platform/tunedeck/protocol.h"
#include "services/music/library/store_trace.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace {

const char16_t* FailureTrace(tunedeck::information::ReadFailure failure) {
  switch (failure) {
    case tunedeck::information::ReadFailure::OpenKey:
      return u"SongTables::CallBack_ModifyStorageNames(): Failed to open registry key !";
    case tunedeck::information::ReadFailure::QueryValue:
      return u"SongTables::CallBack_ModifyStorageNames(): Failed to query registry value !";
    default: return u"SongTables::CallBack_ModifyStorageNames(): Failed to get registry value !";
  }
}

}  // namespace

// Starts with the device storage, so a snapshot has a name in it even if no registry read
// succeeds.
StorageNames::StorageNames() : names_{tunedeck::kDeviceStorage} {}

std::vector<std::u16string> StorageNames::Parse(std::u16string_view text) {
  std::vector<std::u16string> names{tunedeck::kDeviceStorage};
  // The limit counts the device storage, leaving room for five cards. "a;b;c" gives the device, a
  // and b, since no ';' ends c.
  for (std::size_t end = text.find(u';'); end != std::u16string_view::npos && names.size() < kMaximumNames;
       end = text.find(u';')) {
    const std::u16string_view piece = text.substr(0, end);
    // A skipped piece takes no slot, so later names can still fill the list.
    if (!piece.empty() && piece.size() <= kMaximumNameLength) {
      names.emplace_back(piece);
      StoreTrace(u"%u %s %u", names.size() - 1, names.back(), piece.size());
    }
    text.remove_prefix(end + 1);
  }
  return names;
}

std::vector<std::u16string> StorageNames::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  return names_;
}

void StorageNames::Rebuild(std::u16string_view text) {
  std::vector<std::u16string> names = Parse(text);
  // Taken after parsing, so readers wait only for the move.
  std::lock_guard<std::mutex> guard(lock_);
  names_ = std::move(names);
}

void StorageNames::RebuildFromRegistry() {
  StoreTrace(u"SongTables::CallBack_ModifyStorageNames()");
  tunedeck::information::ReadFailure failure = tunedeck::information::ReadFailure::None;
  const auto text = tunedeck::information::ReadText(tunedeck::protocol::kStorageCards, &failure);
  if (!text) {
    StoreTrace(FailureTrace(failure));
    return;
  }
  Rebuild(*text);
}

}  // namespace Lumvik::Services::Tunedeck::Library
