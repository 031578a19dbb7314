// EndWithParent: a program started by another one ends when that one has
// ended, however it ended (a crash included). A thread of its own waits on
// the parent and then sends this process `signal`, so that the program closes
// along its usual path for that signal; a parent that has already gone when
// the watch begins gets the signal sent at once. Call once, early in main,
// with the signal unblocked or watched.
#pragma once

namespace process {

void EndWithParent(int signal);

}  // namespace process
