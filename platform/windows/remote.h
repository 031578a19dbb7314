// Windows across processes: the per-user runtime folder and its rules.
//
// Each top-level window of a registered class is published as a Unix socket
// in the runtime folder; FindWindow looks there after the process's own
// windows, and posts and sends to a found window travel over its socket. The
// receiving process injects a send into the window's queue as a sent message
// and answers with the result; a post is acknowledged once it is queued, so a
// successful PostMessage is never lost. Only WM_COPYDATA's data is copied
// across; other parameters cross as numbers, registered messages by name.
//
// The runtime folder is $LUMVIK_RUNTIME_DIR when set (tests), else
// $XDG_RUNTIME_DIR/lumvik, else /tmp/lumvik-<uid>. It is created with mode 0700
// and refused when it is not a folder, belongs to another user or its mode is
// not exactly 0700 (someone else may have placed files in it). Peers are
// accepted only when their user id (SO_PEERCRED) is ours.
//
// Requests to another process are bounded: a lookup, post or foreground
// request that its listener does not answer within 5 s fails, so a stopped
// process cannot hang its callers. A send is bounded only through
// SendMessageTimeout. A connect that finds the listener's queue full is made
// again within the same bounds.
//
// A window's socket goes when the window is destroyed; those still there
// when the process exits are removed then (and by RemovePublishedSockets,
// for a process that ends without running its exit steps).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace win::remote {

// The runtime folder, created when missing; nullopt (with the reason on
// stderr) when it is refused.
std::optional<std::string> RuntimeFolder();

// Removes the sockets of every window this process still publishes; the
// windows can no longer be reached from other processes. Any thread.
void RemovePublishedSockets();

// Whether a peer with `peerUid` may talk to a process running as `ownUid`.
bool PeerAllowed(uid_t peerUid, uid_t ownUid);
// Reads the peer's credentials of a connected Unix socket and applies PeerAllowed.
bool AcceptsPeer(int socketFd);

}  // namespace win::remote
