// Masking of credentials written into locations in log text.
//
// "http://user:secret@host/path" becomes "http://user:***@host/path". Every
// "://" in the text starts a location whose authority is read as WebURL reads
// it (foundation/url/authority.h), so whatever WebURL would send as the
// password is masked, whatever characters it holds; a location ends at a line
// end at the latest. A location without a password is left alone. Pure
// function, any thread.
#pragma once

#include "foundation/string/bstring.h"

namespace Lumvik::Log {

// `text` itself (shared, not copied) when it holds no password.
BString MaskCredentials(const BString& text);

}  // namespace Lumvik::Log
