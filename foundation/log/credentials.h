// Masking of credentials written into locations in log text.
//
// A location starts after a scheme's ":" and two slashes of either form
// ("http://", "http:\\"), and ends at the line's end or where the next
// location starts. Everything between its slashes and its last "@" is taken
// for credentials and written as "***": "http://user:secret@host/path"
// becomes "http://***@host/path". The last "@" rather than the first one the
// authority would end at, so a password holding "/", "\", "?", "#" or "@"
// is masked whole; a "@" further on in the path masks more than needed,
// never less. A location without a "@" is left alone.
//
// A text known to be one location (a request's address) may carry no scheme
// at all, as when its address could not be read as one ("http:80/\u:p@h"):
// MaskLocationCredentials then masks from its start. Pure functions, any
// thread.
#pragma once

#include "foundation/string/bstring.h"

namespace Lumvik::Log {

// `text` itself (shared, not copied) when it holds no credentials.
BString MaskCredentials(const BString& text);
// The same for a text that is wholly one location.
BString MaskLocationCredentials(const BString& location);

}  // namespace Lumvik::Log
