// Test face of the database volumes (never called by the system itself):
// failure plans per call, call counts, and seeding and inspection of the
// records of a volume's database behind the production face's back.
//
// While a TestControl is alive, production calls are counted; its destructor
// forgets the counts and failure plans. Only one may be alive at a time.
// Seeding and inspection work on the volume file itself (through a mount of
// their own, as another process would), so they are seen by every open handle
// at its next call; they neither count, nor fail by plan, nor notify.
// Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/edb/edb.h"

namespace edb::testing {

enum class Call {
  kMount,           // CeMountDBVolEx
  kUnmount,         // CeUnmountDBVol
  kCreateSession,   // CeCreateSession
  kCreateDatabase,  // CeCreateDatabaseWithProps
  kDeleteDatabase,  // CeDeleteDatabaseEx
  kOpenDatabase,    // CeOpenDatabaseInSession
  kSeek,            // CeSeekDatabaseEx
  kRead,            // CeReadRecordProps(Ex)
  kWrite,           // CeWriteRecordProps
  kDeleteRecord,    // CeDeleteRecord
  kInformation,     // CeGetDBInformationByHandle
  kReadBatch,       // CeReadRecordBatch
};

// A record as stored: its oid and every property in ascending id order.
struct Record {
  CEOID oid = 0;
  std::vector<CEPROPVAL> values;
};

class TestControl {
 public:
  TestControl();
  ~TestControl();
  TestControl(const TestControl&) = delete;
  TestControl& operator=(const TestControl&) = delete;

  // The n-th call of `call` from now (1 = the next) fails once with `error`:
  // it returns its failure value, sets `error` as the last error and changes
  // nothing.
  void FailNth(Call call, int n = 1, DWORD error = ERROR_WRITE_FAULT);
  // While set, every call of `call` fails so.
  void FailEvery(Call call, bool fail, DWORD error = ERROR_WRITE_FAULT);
  // Calls of `call` since this face was made (failed ones included).
  int CallCount(Call call) const;
  // Sorted orders built by sorting a database's records since this face was
  // made (an order a mount kept or the volume stored is not counted).
  int SortedOrders() const;
  // Mounts made and not unmounted, database and session handles not closed, in this process.
  int OpenMounts() const;
  int OpenHandles() const;

  // The Linux file of a volume's device path under the current device root.
  static std::filesystem::path VolumeFile(std::u16string_view devicePath);
  // Creates the volume (and its database) when missing and adds one record;
  // returns its oid.
  static CEOID Seed(std::u16string_view devicePath, std::u16string_view database, const std::vector<CEPROPVAL>& values);
  // Every record of a database in creation order; empty when the volume or
  // database is missing.
  static std::vector<Record> Records(std::u16string_view devicePath, std::u16string_view database);
  // The database names of a volume in creation order.
  static std::vector<std::u16string> Databases(std::u16string_view devicePath);
};

}  // namespace edb::testing
