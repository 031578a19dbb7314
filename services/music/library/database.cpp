/*
 * Ties the volume, the storage names and the views into one store behind a single instance. A
 * query passes checks of mount, view and fields, then runs in its view over a copy of the storage
 * names taken at that moment. Clearing and insertion bypass the views: they resolve the table id
 * to its layout, open that table and hand it to TableAccess.
 */
#include "services/music/library/database.h"

#include <bit>

#include "platform/clock/clock.h"
#include "platform/tunedeck/protocol.h"
#include "services/music/library/store_trace.h"
#include "services/music/library/table_access.h"
#include "services/music/library/views.h"

namespace Lumvik::Services::Tunedeck::Library {

namespace {

// Clearing and insertion serve the now-playing list and the two playlist tables.
const TableSpec* WritableTable(std::uint32_t tableId) {
  // TableSpecOf also knows TID_SONG, so the ids are tested here first; otherwise a request for the
  // song table would go on with an empty table name.
  if (tableId == TID_NOWPLAYING || tableId == TID_PLAYLIST || tableId == TID_PLAYLISTSONGS) {
    return TableSpecOf(tableId);
  }
  StoreTrace(u"Database::findTableSpec(): Error TABLE_ID:%u", tableId);
  return nullptr;
}

}  // namespace

// The watch comes first: a change written before it is read by the rebuild,
// and any later one is reported to it.
Database::Database() {
  const auto registered = winreg::RegistryNotifyCallback(
      winreg::HKEY_LOCAL_MACHINE, tunedeck::protocol::kInformationKey, tunedeck::protocol::kStorageCards,
      OnStorageCardsChanged, reinterpret_cast<std::uintptr_t>(this), nullptr, &storageWatch_);
  if (wintypes::Failed(registered)) {
    StoreTrace(u"SongTables::registerRegistryNotify(): RegistryNotifyCallback Failed:%u",
               static_cast<std::uint32_t>(registered));
    // A null handle tells the destructor there is no watch to close; the names are still read once
    // below.
    storageWatch_ = nullptr;
  }
  storages_.RebuildFromRegistry();
}

Database::~Database() {
  // The watch ends before the members are destroyed, because its callback reaches storages_
  // through this object.
  if (storageWatch_) winreg::RegistryCloseNotification(storageWatch_);
}

Database& Database::Instance() {
  static Database database;
  return database;
}

void Database::OnStorageCardsChanged(winreg::HREGNOTIFY, std::uintptr_t self, const void*, std::uint32_t) {
  // Works through `self` because the callback can arrive while Instance() is still constructing
  // the object.
  reinterpret_cast<Database*>(self)->storages_.RebuildFromRegistry();
}

bool Database::Init() { return volume_.Mount(); }

StoreResult Database::clearTable(std::uint32_t tableId) {
  const TableSpec* spec = WritableTable(tableId);
  if (!spec) {
    StoreTrace(u"Error Table ID:%u", tableId);
    return kStoreNoSuchTableOrView;
  }
  if (!volume_.IsMounted()) return kStoreNotMounted;
  Table table(volume_, spec->Name(), nullptr);
  if (!table.IsOpen() || !TableAccess(table, *spec).ClearRecords()) return kStoreFailed;
  return kStoreOk;
}

StoreResult Database::query(StoreQuery& query) {
  const std::uint32_t start = sysclock::GetTickCount();
  // Results of an earlier use go first, so an early return leaves no old records behind.
  query.records.clear();
  query.recordSize = 0;
  query.elapsedMilliseconds = 0;
  if (!volume_.IsMounted()) {
    StoreTrace(u"Database::query(): EDB not ready !");
    return kStoreNotMounted;
  }
  const View* view = FindView(query.viewId);
  if (!view) {
    StoreTrace(u"Database::findView(): Error TABLE_ID:%u", query.viewId);
    StoreTrace(u"Database::query(): View not found !");
    return kStoreNoSuchTableOrView;
  }
  if (!view->HasRequiredFields(query.fields)) {
    StoreTrace(u"No sorting fields in queried fields !");
    return kStoreRequiredFieldMissing;
  }
  const auto requested = static_cast<std::uint32_t>(std::popcount(query.fields));
  // A mask of three bits of which the table knows two gives 2 against 3 and is refused.
  if (view->KnownFieldCount(query.fields) != requested) {
    StoreTrace(u"Valid Fields Count = %u/%u", view->KnownFieldCount(query.fields), requested);
    return kStoreUnknownField;
  }
  query.recordSize = view->RecordSize(query.fields);
  const std::vector<std::u16string> storages = storages_.Snapshot();
  const StoreResult result = view->Execute(query, ViewContext{volume_, storages});
  // Unsigned subtraction survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32.
  query.elapsedMilliseconds = sysclock::GetTickCount() - start;
  return result;
}

StoreResult Database::insert(StoreInsert& insert) {
  insert.written = 0;
  const TableSpec* spec = WritableTable(insert.tableId);
  if (!spec) {
    StoreTrace(u"Database::insert(): Error table id !");
    return kStoreNoSuchTableOrView;
  }
  Table table(volume_, spec->Name(), nullptr);
  // After a failure part way, insert.written holds the number of records written before it.
  if (!table.IsOpen() || !TableAccess(table, *spec).InsertRecords(insert)) return kStoreFailed;
  return kStoreOk;
}

}  // namespace Lumvik::Services::Tunedeck::Library
