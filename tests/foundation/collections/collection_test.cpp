// SimpleCollection: copies of items, indexed access, silence on AddItem, and
// a shared count that deletes exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/collections/collection.h"
#include "foundation/string/bstring.h"
#include "tests/support/string_test_support.h"

namespace {

// Notes each destruction (by its tag) and the deletion of its collection.
struct Tracked {
  // Null turns recording off. It points to a vector local to a test, so it must be cleared before
  // that vector goes out of scope.
  static inline std::vector<int>* destroyed = nullptr;
  int tag = 0;
  bool live = true;
  explicit Tracked(int t) : tag(t) {}
  Tracked(const Tracked& other) : tag(other.tag) {}
  // The source is marked as no longer live, so a moved-from object is not recorded and each item
  // is noted once, when its last holder is destroyed.
  Tracked(Tracked&& other) noexcept : tag(other.tag) { other.live = false; }
  ~Tracked() {
    if (live && destroyed) destroyed->push_back(tag);
  }
};

class CountedCollection : public Lumvik::SimpleCollection<int> {
 public:
  explicit CountedCollection(std::atomic<int>& deletions) : deletions_(deletions) {}
  ~CountedCollection() override { ++deletions_; }

 private:
  // A reference, so the counter must outlive the collection. It is atomic because the last release
  // may come from any thread.
  std::atomic<int>& deletions_;
};

TEST(SimpleCollectionTest, StoresCopiesInInsertionOrder) {
  Lumvik::SimpleCollection<BString> names;
  EXPECT_EQ(names.GetCount(), 0);
  BString name(u"first");
  names.AddItem(name);
  name += u" changed";
  names.AddItem(u"second");
  names.AddItem(u"third");
  EXPECT_EQ(names.GetCount(), 3);
  EXPECT_EQ(*names.GetItem(0), u"first");  // the caller's later change does not reach the copy
  EXPECT_EQ(*names.GetItem(2), u"third");
  // An index past the end or below zero gives null, so callers must check before dereferencing.
  EXPECT_EQ(names.GetItem(3), nullptr);
  EXPECT_EQ(names.GetItem(-1), nullptr);
}

int firings = 0;
void CountPair(std::int32_t, std::int32_t) { ++firings; }
void CountTriple(std::int32_t, std::int32_t, std::int32_t) { ++firings; }
void CountReset() { ++firings; }

TEST(SimpleCollectionTest, AddItemFiresNoEvent) {
  Lumvik::SimpleCollection<int> numbers;
  numbers.ItemsInserted.ConnectFunction(CountPair);
  numbers.ItemsRemoved.ConnectFunction(CountPair);
  numbers.ItemsChanged.ConnectFunction(CountPair);
  numbers.ItemMoved.ConnectFunction(CountTriple);
  numbers.CollectionReset.ConnectFunction(CountReset);
  firings = 0;
  numbers.AddItem(1);
  numbers.AddItem(2);
  EXPECT_EQ(firings, 0);
  // Invoking one event by hand also shows that a subscribed handler does count, so the 0 above is
  // not due to a dead connection.
  numbers.ItemsInserted.Invoke(0, 2);  // the owner tells the subscribers
  EXPECT_EQ(firings, 1);
}

TEST(SimpleCollectionTest, ItemsGoFromLastToFirst) {
  std::vector<int> destroyed;
  Tracked::destroyed = &destroyed;
  {
    // The inner scope destroys the collection while destroyed still exists and recording is on.
    Lumvik::SimpleCollection<Tracked> items;
    for (int tag = 1; tag <= 3; ++tag) items.AddItem(Tracked(tag));
    destroyed.clear();  // the arguments and reallocation moves
  }
  Tracked::destroyed = nullptr;
  EXPECT_EQ(destroyed, (std::vector<int>{3, 2, 1}));
}

TEST(CollectionReferenceTest, TheLastReleaseDeletesOnce) {
  std::atomic<int> deletions = 0;
  auto* collection = new CountedCollection(deletions);
  IntrusiveAddRef(collection);  // the service
  IntrusiveAddRef(collection);  // a holder
  // The count starts at 0 in a new object, so the creator must take a reference as well; two calls
  // give 2.
  EXPECT_EQ(collection->ReferenceCount(), 2);
  ICollection<int>::Release(collection);
  EXPECT_EQ(deletions, 0);
  IntrusiveReleaseNonNull(collection);  // a holder that is never null
  EXPECT_EQ(deletions, 1);
  ICollection<int>::Release(nullptr);  // nothing
}

TEST(CollectionReferenceTest, ReferencesFromManyThreadsDeleteOnce) {
  std::atomic<int> deletions = 0;
  auto* collection = new CountedCollection(deletions);
  constexpr int kThreads = 8;
  constexpr int kRounds = 10000;
  // Without this reference, a thread's release could bring the count to 0 and delete the
  // collection while others still use it.
  IntrusiveAddRef(collection);  // the creator's reference keeps it alive meanwhile
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([collection] {
      for (int round = 0; round < kRounds; ++round) {
        IntrusiveAddRef(collection);
        ICollection<int>::Release(collection);
      }
      // Each thread leaves one reference behind, so 8 threads and the creator make 9.
      IntrusiveAddRef(collection);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(collection->ReferenceCount(), kThreads + 1);
  std::vector<std::thread> releasers;
  // The loop includes kThreads itself, giving nine threads for nine references; whichever releases
  // last deletes the collection.
  for (int i = 0; i <= kThreads; ++i) releasers.emplace_back([collection] { ICollection<int>::Release(collection); });
  for (std::thread& thread : releasers) thread.join();
  EXPECT_EQ(deletions, 1);
}

}  // namespace
