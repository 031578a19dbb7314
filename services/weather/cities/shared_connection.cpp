/*
 * Keeps the connection and its flag in one function-local static, created on first use, so
 * initialization order between source files does not matter. Callers get their own shared pointer,
 * which stays valid after SetSharedConnection installs another.
 */
#include "services/weather/cities/shared_connection.h"

namespace Lumvik::Services::cities {

namespace {

struct Shared {
  std::shared_ptr<sqlite3x::connection> connection;
  bool hasCountriesTable = false;
};

Shared& State() {
  static Shared shared;
  return shared;
}

}  // namespace

std::shared_ptr<sqlite3x::connection> SharedConnection() { return State().connection; }

bool HasCountriesTable() { return State().hasCountriesTable; }

void SetSharedConnection(std::shared_ptr<sqlite3x::connection> connection, bool hasCountriesTable) {
  State().connection = std::move(connection);
  State().hasCountriesTable = hasCountriesTable;
}

}  // namespace Lumvik::Services::cities
