// MusicBrowseStack: the music pages' browse history, one process-wide stack
// of counted entries (value, link, title), bottom first. Peek and Pop on an
// empty stack give null. UI thread, except the entries' counts.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "foundation/string/bstring.h"
#include "services/music/queries/music_records.h"

namespace Lumvik::database {

struct MusicBrowseStackData : CountedRecord {
  BString Value;
  BString Link;
  BString Title;
};

class MusicBrowseStack {
 public:
  using Entry = boost::intrusive_ptr<MusicBrowseStackData>;

  static MusicBrowseStack& Instance();

  void Push(MusicBrowseStackData& data) { entries_.emplace_back(&data); }
  Entry Peek() const { return entries_.empty() ? Entry() : entries_.back(); }
  // Takes the top entry off, with every other place that holds it.
  Entry Pop();
  void Clear() { entries_.clear(); }
  // The values, bottom first, joined by '|'.
  BString Serialize() const;
  bool GetEmpty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace Lumvik::database
