// The messaging system's message stores as the shell counts them: a logon
// without user interface, the display names from the message-store table,
// and the logoff.
//
// The Linux device has no mail accounts of its own: the names are the
// test face's list (test_control.h), empty by default. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mapi {

// The display names of every message store, in table order; nullopt when the
// messaging system cannot be initialised or logged on to.
std::optional<std::vector<std::u16string>> MessageStoreNames();

}  // namespace mapi
