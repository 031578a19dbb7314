// Database: the music library store. It mounts the player's volume
// ("Tunedeck_Eng.vol", which the player creates), answers queries through
// the numbered views (views.h) over the song tables of every storage, and
// writes the now-playing list (clearing and insertion also take the two
// playlist tables).
//
// Return codes: 0 success, 1 failure, 2 no such table or view, 3 a requested
// field the view's table lacks, 5 a field the view needs is not requested,
// 8 the volume is not mounted. A caller calls Init before its first query
// while State() is not 0; a missing volume leaves it unmounted until a later
// Init finds it.
//
// The storage names follow "available_storage_card": a registry watch
// rebuilds them on the notification thread (under their own lock). Every
// other operation runs on the UI thread.
#pragma once

#include <cstdint>

#include "platform/registry/registry.h"
#include "services/music/library/storage_names.h"
#include "services/music/library/store_types.h"
#include "services/music/library/volume.h"

namespace Lumvik::Services::Tunedeck::Library {

class Database {
 public:
  // Starts watching the storage names, then reads them.
  Database();
  // Ends the watch and unmounts the volume.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The process's store, created on first use.
  static Database& Instance();

  StoreResult State() const { return volume_.IsMounted() ? kStoreOk : kStoreNotMounted; }
  bool Init();
  StoreResult clearTable(std::uint32_t tableId);
  StoreResult query(StoreQuery& query);
  StoreResult insert(StoreInsert& insert);

  const StorageNames& Storages() const { return storages_; }

 private:
  static void OnStorageCardsChanged(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t);

  Volume volume_;
  StorageNames storages_;
  winreg::HREGNOTIFY storageWatch_ = nullptr;
};

}  // namespace Lumvik::Services::Tunedeck::Library
