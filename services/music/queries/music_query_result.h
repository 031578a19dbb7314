// MusicQueryResult: the counted result collection the music database hands
// out, over shared records in a fixed order. Its events are never fired:
// a result keeps what it was given. UI thread, except the counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "services/database/query.h"

namespace Lumvik::database {

template <class T>
class MusicQueryResult final : public IQueryResult<T> {
 public:
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(records_.size()); }
  T* GetItem(std::int32_t index) override {
    if (index < 0 || index >= GetCount()) return nullptr;
    return records_[static_cast<std::size_t>(index)].get();
  }
  // A share holding one count of the record itself.
  std::shared_ptr<T> ShareItem(std::int32_t index) override {
    boost::intrusive_ptr<T> record(GetItem(index));
    if (!record) return nullptr;
    T* item = record.get();
    return std::shared_ptr<T>(item, [held = std::move(record)](T*) {});
  }

  void Reserve(std::size_t count) { records_.reserve(count); }
  void Add(boost::intrusive_ptr<T> record) { records_.push_back(std::move(record)); }

 private:
  std::vector<boost::intrusive_ptr<T>> records_;
};

template <class T>
boost::intrusive_ptr<MusicQueryResult<T>> NewMusicResult() {
  return boost::intrusive_ptr<MusicQueryResult<T>>(new MusicQueryResult<T>);
}

}  // namespace Lumvik::database
