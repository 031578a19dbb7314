// StorageNames: the storages whose song tables the store reads: "device"
// first, then the storage cards the player names in "available_storage_card"
// ("a;b;": every name followed by ';'), six names at most.
//
// The names are rebuilt on the registry's notification thread while queries
// read them on the UI thread, so both go through one lock; a query takes a
// copy. The names only ever reach the volume as bound values.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Lumvik::Services::Tunedeck::Library {

class StorageNames {
 public:
  static constexpr std::size_t kMaximumNames = 6;
  // A storage card's name has fewer than 31 units.
  static constexpr std::size_t kMaximumNameLength = 30;

  StorageNames();

  std::vector<std::u16string> Snapshot() const;
  // Replaces the names by those of `text`.
  void Rebuild(std::u16string_view text);
  // Reads "available_storage_card" and rebuilds; keeps the names when it cannot.
  void RebuildFromRegistry();

  // "device" and the names of `text`: each piece before a ';' that is not
  // empty and short enough; the text after the last ';' is ignored.
  static std::vector<std::u16string> Parse(std::u16string_view text);

 private:
  mutable std::mutex lock_;
  std::vector<std::u16string> names_;
};

}  // namespace Lumvik::Services::Tunedeck::Library
