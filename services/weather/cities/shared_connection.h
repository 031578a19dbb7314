// The process-wide connection to the cities database and its countries flag.
//
// Set when the cities file is opened (once, at start-up); every city query
// and result shares the connection, whose last holder closes it. The flag
// tells whether the file has a countries table. UI thread.
#pragma once

#include <memory>

#include "services/weather/sqlite3x/connection.h"

namespace Lumvik::Services::cities {

// Null until set.
std::shared_ptr<sqlite3x::connection> SharedConnection();
bool HasCountriesTable();
// Replaces both (an earlier connection is released).
void SetSharedConnection(std::shared_ptr<sqlite3x::connection> connection, bool hasCountriesTable);

}  // namespace Lumvik::Services::cities
