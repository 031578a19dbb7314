// Lumvik::database::DatabaseOperationResult: the answer of a database to a
// change (insert, delete, update), shared by every database of the system.
#pragma once

#include <cstdint>

namespace Lumvik::database {

enum DatabaseOperationResult : std::int32_t {
  Success = 0,
  DoesNotExist = 1,
  DuplicateEntry = 2,
  NoPrimaryKey = 3,
  BadField = 4,
  InvalidOperation = 5,  // the database does not support the change
  Unknown = 6,
};

}  // namespace Lumvik::database
