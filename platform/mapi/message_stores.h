// The messaging system's message stores as the shell counts them: a logon
// without user interface, the display names from the message-store table,
// and the logoff.
//
// The names are those of the device root's messaging store (mapi.h).
// Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mapi {

// The display names of every message store, in table order; nullopt when the
// messaging system cannot be initialised or logged on to.
std::optional<std::vector<std::u16string>> MessageStoreNames();

}  // namespace mapi
