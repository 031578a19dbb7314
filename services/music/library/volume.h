// Volume: the player's database volume as the store mounts it
// (OPEN_EXISTING: the player creates the volume, the shell never does), and
// Table, one database of it opened for reading or writing.
//
// A Volume stays mounted until it is destroyed or mounted again. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/edb/edb.h"
#include "services/music/library/store_types.h"
#include "services/music/library/table_layout.h"

namespace Lumvik::Services::Tunedeck::Library {

class Volume {
 public:
  Volume() = default;
  ~Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // Mounts the volume (again, when it is mounted) and creates the
  // "nowplaying" database when it is missing. False when the volume cannot
  // be mounted.
  bool Mount();
  bool IsMounted() const { return mounted_; }
  const edb::CEGUID& Guid() const { return guid_; }

 private:
  void Unmount();
  void CreateDatabase(const TableSpec& spec);

  edb::CEGUID guid_;
  bool mounted_ = false;
};

class Table {
 public:
  // Opens the database `name` with `sort` (none: creation order).
  Table(const Volume& volume, const std::u16string& name, const edb::SORTORDERSPECEX* sort);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  bool IsOpen() const { return handle_ != edb::INVALID_HANDLE_VALUE; }
  edb::HANDLE Handle() const { return handle_; }

  // A record of `fields` from the values read for them (in the same order):
  // numbers as they are, texts moved out of `values`, a missing value 0 or
  // the empty text.
  static Record ToRecord(std::vector<edb::CEPROPVAL>& values, const std::vector<const FieldSpec*>& fields);

 private:
  edb::HANDLE handle_;
};

}  // namespace Lumvik::Services::Tunedeck::Library
