// Masking of credentials written into locations in log text.
//
// "http://user:secret@host/path" becomes "http://user:***@host/path"; a
// location without a password is left alone. Pure function, any thread.
#pragma once

#include "foundation/string/bstring.h"

namespace Lumvik::Log {

// `text` itself (shared, not copied) when it holds no password.
BString MaskCredentials(const BString& text);

}  // namespace Lumvik::Log
