/*
 * Keeps one browse history for the process and turns it into text; Pop builds on Peek.
 */
#include "services/music/queries/music_browse_stack.h"

#include <algorithm>
#include <string>

namespace Lumvik::database {

MusicBrowseStack& MusicBrowseStack::Instance() {
  static MusicBrowseStack* stack = new MusicBrowseStack;  // lives until the process ends
  return *stack;
}

MusicBrowseStack::Entry MusicBrowseStack::Pop() {
  Entry top = Peek();
  // The copy in top keeps the record alive; with A, B, A this leaves B.
  if (top) std::erase(entries_, top);
  return top;
}

BString MusicBrowseStack::Serialize() const {
  std::u16string text;
  for (const Entry& entry : entries_) {
    if (&entry != &entries_.front()) text += u'|';
    text += entry->Value.view();
  }
  return ToBString(text);
}

}  // namespace Lumvik::database
