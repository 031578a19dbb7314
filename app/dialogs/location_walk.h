// Walking a shell location down a tree of groups (pages and dialogs).
//
// Leading separators are dropped; each segment cut at the first "\" or "/",
// and a last segment without a dot, names a child group; a last segment with
// a dot is left in the location as the leaf's name. Also: query parameters
// that a location takes from its component reference when it lacks them.
// Pure functions on values; any thread.
#pragma once

#include "foundation/url/url.h"

namespace Lumvik {

// The group that `location` reaches from `group`, or null when a segment
// names no child (`findGroup(group, name)` gives a child or null). On return
// `location` holds what is left: empty (type Empty) when it ended at the
// group, else the leaf's name as its path.
template <class Group, class FindGroup>
Group* WalkGroups(calvane::URL& location, Group* group, FindGroup findGroup) {
  while (group) {
    const BString segment = location.PopFrontSegment();
    if (segment.length() == 0) return group;
    group = findGroup(*group, segment);
  }
  return nullptr;
}

// Copies each query parameter of `defaults` into `location` unless
// `location` already has it.
void AddMissingParameters(calvane::URL& location, const calvane::URL& defaults);

}  // namespace Lumvik
