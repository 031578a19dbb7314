/*
 * Mounts the player's database volume through the EDB calls and keeps its GUID, which a Table
 * needs to open one of the volume's databases. Mount comes first: a Table built on an unmounted
 * volume stays closed, so users test IsOpen before using its handle. ToRecord then turns the
 * values read for one row into the store's own record. Failures are traced and leave an object
 * unmounted or closed, not an exception.
 */
#include "services/music/library/volume.h"

#include "platform/tunedeck/volume_layout.h"
#include "services/music/library/store_trace.h"

namespace Lumvik::Services::Tunedeck::Library {

Volume::~Volume() { Unmount(); }

bool Volume::Mount() {
  StoreTrace(u"Database::init()");
  StoreTrace(u"%s", tunedeck::volume::kVolumePath);
  StoreTrace(u"Volume::mount()");
  // Dropping the earlier mount first pairs each successful mount with one unmount. If the new
  // mount then fails, the volume ends up unmounted even when it was mounted before.
  Unmount();
  edb::CEVOLUMEOPTIONS options;
  options.cbBufferPool = 0x40000;
  if (!edb::CeMountDBVolEx(&guid_, tunedeck::volume::kVolumePath, &options, edb::OPEN_EXISTING)) {
    StoreTrace(u"CeMountDBVolEx Failed:%u", edb::GetLastError());
    StoreTrace(u"Failed to mount %s !", tunedeck::volume::kVolumePath);
    return false;
  }
  mounted_ = true;
  CreateDatabase(*TableSpecOf(TID_NOWPLAYING));
  return true;
}

void Volume::Unmount() {
  if (!mounted_) return;
  StoreTrace(u"Volume::unmount()");
  edb::CeUnmountDBVol(guid_);
  mounted_ = false;
}

// An existing database is kept.
void Volume::CreateDatabase(const TableSpec& spec) {
  edb::CEDBASEINFOEX info;
  info.dwFlags = edb::CEDB_VALIDNAME | edb::CEDB_VALIDTYPE | edb::CEDB_VALIDSORTSPEC | edb::CEDB_VALIDDBFLAGS;
  info.szDbaseName = spec.Name();
  if (const edb::SORTORDERSPECEX* order = spec.SortSpec(0)) info.rgSortSpecs.push_back(*order);
  std::vector<edb::CEPROPSPEC> properties;
  for (const FieldSpec& field : spec.Fields()) properties.push_back({field.propId, 0, {}});
  // A result of 0 means failure. An existing database is the normal case on later mounts, so that
  // error is not traced.
  if (edb::CeCreateDatabaseWithProps(guid_, info, properties) == 0 &&
      edb::GetLastError() != edb::ERROR_ALREADY_EXISTS) {
    StoreTrace(u"Volume::createDatabase() : CeCreateDatabaseWithProps Failed : %u", edb::GetLastError());
  }
}

Table::Table(const Volume& volume, const std::u16string& name, const edb::SORTORDERSPECEX* sort)
    : handle_(edb::INVALID_HANDLE_VALUE) {
  // The handle is already invalid here, so this early return leaves IsOpen false and the
  // destructor closes nothing.
  if (!volume.IsMounted()) {
    StoreTrace(u"EDB unmounted !");
    return;
  }
  handle_ = edb::CeOpenDatabaseInSession(nullptr, volume.Guid(), nullptr, name.c_str(), sort, 0, nullptr);
  if (!IsOpen()) StoreTrace(u"CeOpenDatabaseInSession Failed:%u", edb::GetLastError());
}

Table::~Table() {
  if (IsOpen() && !edb::CloseHandle(handle_)) StoreTrace(u"Failed to close edb database !");
}

namespace {

// Integers and texts become record fields; a value of any other type is
// logged and read as missing.
bool IsRecordValue(const edb::CEPROPVAL& value) {
  const edb::WORD type = edb::TypeFromPropId(value.propid);
  if (type == edb::CEVT_I2 || type == edb::CEVT_UI2 || type == edb::CEVT_I4 || type == edb::CEVT_UI4 ||
      type == edb::CEVT_LPWSTR) {
    return true;
  }
  StoreTrace(u"Table::EDBPropertyValuesToRecordStruct(): Unprocessed value type : %d !", static_cast<int>(type));
  return false;
}

}  // namespace

Record Table::ToRecord(std::vector<edb::CEPROPVAL>& values, const std::vector<const FieldSpec*>& fields) {
  Record record;
  record.fields.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The order of tests matters: the index test stops a read past a short `values`, and the
    // not-found flag keeps absent values out of the type trace. With three fields and two values,
    // the third field becomes 0 or the empty text.
    const bool present = i < values.size() && !(values[i].wFlags & edb::CEDB_PROPNOTFOUND) && IsRecordValue(values[i]);
    if (fields[i]->IsText()) {
      record.fields.emplace_back(present ? std::move(values[i].val.lpwstr) : std::u16string());
    } else {
      record.fields.emplace_back(present ? values[i].val.lVal : 0);
    }
  }
  return record;
}

}  // namespace Lumvik::Services::Tunedeck::Library
