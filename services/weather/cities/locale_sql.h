// The locale-aware SQL extensions of the cities database:
//  - the function "stripdiacritics"(text): the text with its diacritics
//    removed (decomposed, combining marks dropped, composed again), so that
//    "Zürich" LIKE 'zur%'. A result longer than 512 units is NULL; a NULL
//    argument gives the empty text.
//  - the collation "sort": the order of the system locale's collator (ICU,
//    default locale; the C locale sorts as the root locale), comparing at most the first 127 units of each key;
//    keys the collator finds equal are ordered by their units, so the order
//    is total.
// Registered on a connection before it is queried; the collator belongs to
// that connection and goes with it. UI thread.
#pragma once

#include "services/weather/sqlite3x/connection.h"

namespace Lumvik::Services::cities {

// Throws sqlite3x::database_error when SQLite refuses a registration.
void RegisterStripDiacritics(sqlite3x::connection& connection);
void RegisterSortCollation(sqlite3x::connection& connection);

}  // namespace Lumvik::Services::cities
