// Item generators with a fake list host, a dispatcher run by hand and the
// settable clock: realizing, deferred and sliced recycling, following the
// collection's changes, focus, and the reports of misuse.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "molvo/include/ListGenerator.h"
#include "molvo/movie.h"
#include "molvo_base/test_control.h"
#include "platform/clock/clock.h"
#include "platform/text/utf.h"
#include "tests/support/fake_list_host.h"

namespace molvo_test {
namespace {

using namespace std::chrono_literals;

// Puts ItemGeneratorBase and CollectionView through their paces without a real list. Rows is a
// collection that changes on demand and raises the matching event, RowGenerator names each item
// after its data value and logs what it destroys, and the fixture hosts such a generator on a fake
// host. A test realizes entries, queues them for recycling, then moves the clock, fires the due
// timers and dispatches, in that order, because the recycle step is posted by a timer and run by
// the dispatcher. Misuse is read back from the assertion log.
struct Row {
  int value;
};

// Null gets a name too, so a missing item fails a comparison with readable text instead of
// crashing.
std::string NameOf(molvo::IListItem* item) {
  if (!item) return "null";
  return text::Utf16ToUtf8(item->GetComponent()->GetName().view());
}

// A collection whose owner inserts and removes in the middle and says so.
class Rows : public ICollection<Row> {
 public:
  // A row starts with its index as its value, so "row5" sits at index 5 until something is
  // inserted or removed.
  explicit Rows(int count) {
    for (int i = 0; i < count; ++i) rows_.push_back({i});
  }
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(rows_.size()); }
  // The pointer leads into the vector, so it holds only until the next Insert or Remove, which may
  // move the rows.
  Row* GetItem(std::int32_t index) override {
    return index >= 0 && index < GetCount() ? &rows_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::shared_ptr<Row> ShareItem(std::int32_t index) override {  // rows are values: a copy
    const Row* row = GetItem(index);
    return row ? std::make_shared<Row>(*row) : nullptr;
  }
  // New values start at 1000 and stand apart from the original ones: Insert(3, 2) puts 1000 at
  // index 3 and 1001 at 4. The event follows the change, so listeners already see the new count.
  void Insert(int at, int count) {
    for (int i = 0; i < count; ++i) rows_.insert(rows_.begin() + at + i, Row{1000 + i});
    ItemsInserted.Invoke(at, count);
  }
  // Listeners hear of it when the rows are already erased; they get the old position and the count
  // but cannot read the removed rows.
  void Remove(int at, int count) {
    rows_.erase(rows_.begin() + at, rows_.begin() + at + count);
    ItemsRemoved.Invoke(at, count);
  }
  void Change(int at, int value) {
    rows_[static_cast<std::size_t>(at)].value = value;
    ItemsChanged.Invoke(at, 1);
  }

 private:
  std::vector<Row> rows_;
};

// Entries are plain component list items tagged with their data value.
class RowGenerator : public molvo::ItemGeneratorBase<Row> {
 public:
  using ItemGeneratorBase::ItemGeneratorBase;
  // Done here because DestroyItem is virtual: once this destructor has finished, the base can no
  // longer reach the override, and the log, below.
  ~RowGenerator() override {
    if (uninitializeFirst && IsInitialized()) Uninitialize();
  }

  // Switched off by the test that wants the base class to meet entries still realized.
  bool uninitializeFirst = true;
  bool header = false;
  bool footer = false;
  std::vector<std::string> log;  // "+<index>" made, "-<value>" destroyed, "h+" header made, ...

  bool HasHeader() const override { return header; }
  bool HasFooter() const override { return footer; }
  calvane::SwigScriptObject GetScriptObject() override { return {}; }

 protected:
  // Named after the data value, not the index, so an item can be told apart after its entry has
  // moved.
  molvo::IListItem* CreateItem(Row* data) override { return Make("row" + std::to_string(data->value)); }
  molvo::IListItem* CreateHeaderItem() override { return Make("header"); }
  molvo::IListItem* CreateFooterItem() override { return Make("footer"); }
  // Writes "x" and the component's name, such as "xrow5". The name has to be read before the
  // delete.
  void DestroyItem(molvo::IListItem* item) override {
    log.push_back("x" + NameOf(item));
    delete item;
  }

 private:
  static molvo::IListItem* Make(const std::string& name) {
    return new molvo::ComponentListItem(__UTF8ToBString(name.c_str()));
  }
};

class ListGeneratorTest : public ::testing::Test {
 protected:
  // The log outlives a single test, and several tests count its entries exactly.
  void SetUp() override { molvo::testing::ClearAssertionLog(); }

  // A generator over `count` rows, hosted, with its destructions logged.
  std::unique_ptr<RowGenerator> MakeGenerator(int count, bool header = false, bool footer = false) {
    // The bare pointer lets a test change the collection behind the generator's back. It is
    // replaced with each generator made, and is good only while that generator holds the
    // collection.
    rows_ = new Rows(count);
    auto generator = std::make_unique<RowGenerator>(rows_);
    // Set before Initialize, so the host never sees the generator without its header or footer.
    generator->header = header;
    generator->footer = footer;
    generator->Initialize(&host_, movie_.get(), movie_->GetLibraryManager());
    return generator;
  }

  // Cuts the leading "x": "xrow1" becomes "row1".
  std::vector<std::string> Destroyed(const RowGenerator& generator) {
    std::vector<std::string> names;
    for (const std::string& line : generator.log) names.push_back(line.substr(1));
    return names;
  }

  sysclock::ManualClock clock_;
  molvo::Ref<molvo::Movie> movie_{new molvo::Movie};
  // Tests keep their generators as locals, so these go before the host they are attached to.
  FakeHost host_;
  Rows* rows_ = nullptr;  // owned by the generator's view
};

TEST_F(ListGeneratorTest, RealizingAQueuedIndexGivesBackTheSameItemAndTakesItOffTheQueue) {
  auto generator = MakeGenerator(20);
  bool created = false;
  // `created` tells a new item from one that was realized already; the second call below gets the
  // same item and false.
  molvo::IListItem* item = generator->Realize(5, &created);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(NameOf(item), "row5");
  EXPECT_EQ(host_.attached, 1);

  generator->QueueRecycle(5);
  EXPECT_EQ(generator->Realize(5, &created), item);
  EXPECT_FALSE(created);
  // Far beyond the delay, so an index left in the queue would certainly be recycled by now.
  clock_.Advance(5000ms);
  FireDueTimers();
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(generator->GetRealizedItem(5), item) << "no longer queued, so never recycled";
  EXPECT_TRUE(generator->log.empty());
}

TEST_F(ListGeneratorTest, MoreThanTheThresholdQueuedRecyclesInSlicesAndPostsTheRestAgain) {
  auto generator = MakeGenerator(20);
  // The second argument is a count: this realizes 0 to 10, one entry more than the threshold of
  // 10.
  generator->RealizeRange(0, 11);
  // Every recycle takes 25 ms: past the 20 ms slice after the first.
  struct Slow {
    sysclock::ManualClock* clock;
    void Tick(molvo::IListItem*) { clock->Advance(25ms); }
  } slow{&clock_};
  // The handler runs inside the recycle step, so the step itself sees the time pass.
  generator->ItemDestroyed.ConnectMember(&slow, &Slow::Tick);
  // Queued from the highest index down, to show that recycling goes by index and not by the order
  // of queueing.
  for (int index = 10; index >= 0; --index) generator->QueueRecycle(index);

  // Eleven queued entries exceed the threshold, so the step is posted at once, without a wait for
  // quiet. It destroys row0, finds 25 ms gone from a 20 ms slice and stops.
  ASSERT_TRUE(host_.dispatcher.DispatchOne());
  EXPECT_EQ(Destroyed(*generator), (std::vector<std::string>{"row0"})) << "lowest first, then down to 10";
  EXPECT_FALSE(host_.dispatcher.HasPending()) << "10 left and the list not quiet yet: the rest waits";
  clock_.Advance(1001ms);
  FireDueTimers();
  // The step may need several slices, each posting the next; DispatchAll runs them until all
  // eleven entries are gone.
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(generator->log.size(), 11u);
  EXPECT_EQ(host_.attached, 0);
}

TEST_F(ListGeneratorTest, AFewQueuedWaitUntilTheListHasBeenQuietForTheDelay) {
  auto generator = MakeGenerator(20);
  generator->RealizeRange(0, 5);
  // Three entries are below the threshold, so only the quiet time can release them. The mixed
  // order 3, 1, 2 comes out sorted at the end.
  generator->QueueRecycle(3);
  generator->QueueRecycle(1);
  generator->QueueRecycle(2);
  // Waiting posts nothing, so the UI loop stays free to render.
  EXPECT_FALSE(host_.dispatcher.HasPending());
  // The comparison is strict: at exactly 1000 ms nothing is posted, and one millisecond more is
  // enough.
  clock_.Advance(1000ms);
  FireDueTimers();
  EXPECT_FALSE(host_.dispatcher.HasPending()) << "1000 ms is not more than the delay";
  clock_.Advance(1ms);
  FireDueTimers();
  EXPECT_TRUE(generator->log.empty()) << "the step is posted, not run";
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(Destroyed(*generator), (std::vector<std::string>{"row1", "row2", "row3"}));
}

TEST_F(ListGeneratorTest, ImmediateRecyclingCancelsThePostedStepAndRecyclesInOrder) {
  auto generator = MakeGenerator(20);
  generator->RealizeRange(0, 6);
  // Four entries stay under the threshold, so nothing is destroyed until the switch below, which
  // empties the queue on the spot.
  for (int index : {4, 1, 3, 2}) generator->QueueRecycle(index);
  generator->SetImmediateRecycle(true);
  EXPECT_EQ(Destroyed(*generator), (std::vector<std::string>{"row1", "row2", "row3", "row4"}));
  generator->QueueRecycle(5);
  EXPECT_EQ(generator->log.size(), 5u) << "recycled at once";
  clock_.Advance(5000ms);
  FireDueTimers();
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(generator->log.size(), 5u) << "the cancelled step never ran";
}

TEST_F(ListGeneratorTest, DeletingAHostedGeneratorCancelsItsStepAndLetsTheHostForgetIt) {
  auto generator = MakeGenerator(20);
  // Leaves the clean-up to the base destructor, which has to detach the three entries and drop the
  // waiting step on its own.
  generator->uninitializeFirst = false;
  generator->RealizeRange(0, 3);
  generator->QueueRecycle(2);
  generator.reset();
  EXPECT_EQ(host_.attached, 0) << "its entries were detached";
  EXPECT_EQ(host_.feedsDestroyed, 1);
  // The one report is for entries still realized at destruction. RowGenerator's log is gone with
  // it, so the host's counters serve as evidence.
  EXPECT_EQ(molvo::testing::AssertionLog().size(), 1u) << "m_RealizedItems.empty()";
  clock_.Advance(5000ms);
  FireDueTimers();
  host_.dispatcher.DispatchAll();  // would run the step on the deleted generator
}

TEST_F(ListGeneratorTest, ADelayHintKeepsTheStepUnpostedUntilItCloses) {
  auto generator = MakeGenerator(20);
  generator->RealizeRange(0, 5);
  // Hints are counted: two Begin calls need two End calls before recycling may go on.
  generator->BeginHintDelayVirtualization();
  generator->BeginHintDelayVirtualization();
  for (int index = 0; index < 5; ++index) generator->QueueRecycle(index);
  generator->EndHintDelayVirtualization();
  // Quiet for long enough, but one hint is still open, so the timer must not post the step.
  clock_.Advance(1001ms);
  FireDueTimers();
  EXPECT_FALSE(host_.dispatcher.HasPending());
  generator->EndHintDelayVirtualization();
  EXPECT_TRUE(host_.dispatcher.HasPending()) << "quiet for the delay: posted at once";
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
  // A third End has no Begin left to match and is reported once.
  generator->EndHintDelayVirtualization();
  ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u);
  EXPECT_NE(molvo::testing::AssertionLog()[0].find("m_HintDelayVirtualization > 0"), std::string::npos);
}

TEST_F(ListGeneratorTest, InsertingBeforeRealizedEntriesMovesThemTheQueueAndTheFocus) {
  std::vector<std::string> heard;  // outlives the generator, which still reports while it goes
  struct Listener {
    std::vector<std::string>* heard;
    void Inserted(std::int32_t first, std::int32_t count) {
      heard->push_back("inserted " + std::to_string(first) + "," + std::to_string(count));
    }
    void Focus(std::int32_t from, std::int32_t to) {
      heard->push_back("focus " + std::to_string(from) + "->" + std::to_string(to));
    }
  } listener{&heard};
  auto generator = MakeGenerator(10, /*header=*/true);
  // With a header, row n sits at index n + 1: index 5 holds row4 and index 6 holds row5.
  generator->RealizeRange(0, 8);  // header + rows 0..6
  molvo::IListItem* at5 = generator->GetRealizedItem(5);
  molvo::IListItem* at3 = generator->GetRealizedItem(3);
  generator->SetFocusIndex(5);
  generator->QueueRecycle(6);
  generator->ItemsInserted.ConnectMember(&listener, &Listener::Inserted);
  generator->FocusChanged.ConnectMember(&listener, &Listener::Focus);

  // Row position 3 is index 4 behind the header, so entries from 4 on move by two: the focus from
  // 5 to 7 and the queued 6 to 8. Index 3 lies before the insertion and stays.
  rows_->Insert(3, 2);
  // The insertion is announced before the focus change, so a listener knows of the new items when
  // the focus index jumps.
  EXPECT_EQ(heard, (std::vector<std::string>{"inserted 4,2", "focus 5->7"}));
  EXPECT_EQ(generator->GetRealizedItem(3), at3) << "before the insertion: stays";
  // The entry that was here has moved to 6. The new slot stays empty until someone realizes it.
  EXPECT_EQ(generator->GetRealizedItem(4), nullptr);
  EXPECT_EQ(generator->GetRealizedItem(7), at5);
  EXPECT_TRUE(static_cast<molvo::ComponentListItem*>(at5)->IsFocused());
  EXPECT_EQ(generator->GetFocusIndex(), 7);
  EXPECT_EQ(NameOf(generator->Realize(4, nullptr)), "row1000");

  clock_.Advance(1001ms);
  FireDueTimers();
  host_.dispatcher.DispatchAll();
  // Index 6 was queued while it held row5, and row5 is what goes. A queue left unshifted would
  // have destroyed the entry now at 6, row3.
  EXPECT_EQ(Destroyed(*generator), (std::vector<std::string>{"row5"})) << "the queued 6 moved to 8 with its entry";
}

TEST_F(ListGeneratorTest, RemovingItemsRecyclesTheirEntriesAndMovesTheFocusOn) {
  struct Case {
    // `focus` is the index before the removal and expectedFocus the one after it, with -1 for no
    // focus. In the last case 6 lies behind two removed rows and becomes 6 - 2 = 4.
    int removeAt, removeCount, focus;
    int expectedFocus;
  };
  const Case cases[] = {
      {2, 1, 2, 2},   // the focused item goes: its successor takes the focus at the same index
      {2, 2, 3, 2},   // inside the range: to the first index after it
      {9, 1, 9, -1},  // the last item goes: no focus
      {1, 2, 6, 4},   // behind the range: moves up
  };
  for (const Case& c : cases) {
    auto generator = MakeGenerator(10);
    generator->RealizeRange(0, 10);
    generator->SetFocusIndex(c.focus);
    // The first entry behind the removed range, which must slide to removeAt as the same item.
    // Removing the last row leaves none, hence the null.
    const int next = c.removeAt + c.removeCount;
    molvo::IListItem* behind = next < 10 ? generator->GetRealizedItem(next) : nullptr;
    rows_->Remove(c.removeAt, c.removeCount);
    EXPECT_EQ(generator->GetFocusIndex(), c.expectedFocus) << c.removeAt << "," << c.removeCount;
    // Entries of removed rows go at once, without queue or delay.
    EXPECT_EQ(static_cast<int>(generator->log.size()), c.removeCount);
    if (behind) {
      EXPECT_EQ(generator->GetRealizedItem(c.removeAt), behind);
    }
    EXPECT_EQ(host_.attached, 10 - c.removeCount);
    generator.reset();
    // The host is back at zero, so the next case counts from a clean start.
    EXPECT_EQ(host_.attached, 0);
  }
}

TEST_F(ListGeneratorTest, HeaderAndFooterSitAroundTheDataAndAreNeverPooled) {
  auto generator = MakeGenerator(3, /*header=*/true, /*footer=*/true);
  generator->SetReuseRecycledItems(true);
  // Header, three rows and footer; the data sits at 1 to 3.
  EXPECT_EQ(generator->GetCount(), 5);
  std::vector<std::string> names;
  for (int index = 0; index < 5; ++index) names.push_back(NameOf(generator->Realize(index, nullptr)));
  EXPECT_EQ(names, (std::vector<std::string>{"header", "row0", "row1", "row2", "footer"}));
  EXPECT_EQ(generator->GetData(1)->value, 0);
  // Asking for the header's data is reported, while the footer below gives null without a report,
  // so exactly one entry is in the log.
  EXPECT_EQ(generator->GetData(0), nullptr);
  EXPECT_EQ(generator->GetData(4), nullptr) << "the footer has no data";
  ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u);
  EXPECT_NE(molvo::testing::AssertionLog()[0].find("Index > 0"), std::string::npos);

  generator->SetImmediateRecycle(true);
  generator->QueueRecycle(0);
  generator->QueueRecycle(4);
  // Index 2 is row1. With reuse on, it goes into the pool instead of being destroyed, which is why
  // the log names only header and footer.
  generator->QueueRecycle(2);
  EXPECT_EQ(generator->log, (std::vector<std::string>{"xheader", "xfooter"})) << "row1 went to the pool";
  EXPECT_EQ(NameOf(generator->Realize(2, nullptr)), "row1") << "the pooled item is handed out again";
  generator->SetReuseRecycledItems(false);
}

TEST_F(ListGeneratorTest, RecycleAllClearsTheFocusAndDestroysEverythingWithThePool) {
  auto generator = MakeGenerator(10);
  generator->SetReuseRecycledItems(true);
  generator->RealizeRange(0, 4);
  generator->SetFocusIndex(1);
  generator->SetImmediateRecycle(true);
  generator->QueueRecycle(3);  // pooled
  // No index reaches 99, so a final -1 can only come from the event.
  std::int32_t lastFocus = 99;
  struct Listener {
    std::int32_t* last;
    void Focus(std::int32_t, std::int32_t to) { *last = to; }
  } listener{&lastFocus};
  generator->FocusChanged.ConnectMember(&listener, &Listener::Focus);
  generator->RecycleAll();
  EXPECT_EQ(lastFocus, -1);
  // The three realized entries go first and the pooled row3 last.
  EXPECT_EQ(generator->log, (std::vector<std::string>{"xrow0", "xrow1", "xrow2", "xrow3"}));
  EXPECT_EQ(host_.attached, 0);
}

TEST_F(ListGeneratorTest, MisuseIsReportedAndGivesNothing) {
  auto generator = MakeGenerator(3);
  // Valid indexes are 0 to 2, so one past the end and one below zero are both refused and
  // reported.
  EXPECT_EQ(generator->Realize(3, nullptr), nullptr);
  EXPECT_EQ(generator->Realize(-1, nullptr), nullptr);
  EXPECT_EQ(generator->GetRealizedItem(7), nullptr);
  // One call, three reports: the generator is hosted already, and both the platform and the
  // library are null. With the three bad indexes above that makes six.
  generator->Initialize(&host_, nullptr, nullptr);
  const auto reports = molvo::testing::AssertionLog();
  ASSERT_EQ(reports.size(), 6u);
  // The expected text includes the condition, the file and the line number, so a change to any of
  // them in the report shows up here.
  EXPECT_NE(reports[0].find("Index >= 0 && Index < GetCount() (molvo/include/ListGenerator.h, line 989)"),
            std::string::npos)
      << reports[0];
  EXPECT_NE(reports[2].find("line 1099"), std::string::npos);
  EXPECT_NE(reports[3].find("!m_Initialized"), std::string::npos);
  EXPECT_NE(reports[4].find("pPlatform != NULL"), std::string::npos);
  EXPECT_NE(reports[5].find("pLibrary != NULL"), std::string::npos);

  // No host and no collection. The lookups that return a pointer answer null, but GetIndexForAsset
  // throws.
  RowGenerator unhosted(nullptr);
  molvo::Component loose{u"loose"};
  EXPECT_EQ(unhosted.GetEntryComponent(&loose), nullptr);
  EXPECT_EQ(unhosted.GetItemForAsset(&loose), nullptr);
  EXPECT_EQ(unhosted.Realize(0, nullptr), nullptr);
  EXPECT_THROW(unhosted.GetIndexForAsset(&loose), std::runtime_error);
}

TEST_F(ListGeneratorTest, AssetsInsideAnEntryFindTheirEntryAndItsData) {
  auto generator = MakeGenerator(5);
  molvo::IListItem* item = generator->Realize(2, nullptr);
  molvo::Component* inner = new molvo::Component(u"inner");
  // The entry's component takes ownership; `inner` remains usable as long as the entry lives.
  item->GetComponent()->AdoptChild(std::unique_ptr<molvo::Asset>(inner));
  EXPECT_EQ(generator->GetEntryComponent(inner), item->GetComponent());
  EXPECT_EQ(generator->GetIndexForAsset(inner), 2);
  EXPECT_EQ(generator->GetDataForItem(inner)->value, 2);
  EXPECT_TRUE(generator->SetFocusedAsset(inner));
  EXPECT_EQ(generator->GetFocusIndex(), 2);
  EXPECT_TRUE(static_cast<molvo::ComponentListItem*>(item)->IsFocused());
  // Null is accepted and clears the focus.
  EXPECT_TRUE(generator->SetFocusedAsset(nullptr));
  EXPECT_EQ(generator->GetFocusIndex(), -1);
}

TEST_F(ListGeneratorTest, ANewCollectionResetsTheListAndAnnouncesItsItems) {
  auto generator = MakeGenerator(4);
  generator->RealizeRange(0, 2);
  std::vector<std::string> heard;
  struct Listener {
    std::vector<std::string>* heard;
    void Reset() { heard->push_back("reset"); }
    void Inserted(std::int32_t first, std::int32_t count) {
      heard->push_back("inserted " + std::to_string(first) + "," + std::to_string(count));
    }
  } listener{&heard};
  generator->CollectionReset.ConnectMember(&listener, &Listener::Reset);
  generator->ItemsInserted.ConnectMember(&listener, &Listener::Inserted);

  molvo::Ref<ICollection<Row>> old = generator->GetCollection();
  // One reference is the generator's and one is `old`, which keeps the collection alive for the
  // check after the change.
  EXPECT_EQ(old->ReferenceCount(), 2);
  generator->SetCollection(old.get());
  EXPECT_TRUE(heard.empty()) << "the same collection: nothing happens";
  generator->SetCollection(new Rows(7));
  // The reset comes first, then one insertion that covers the whole new collection.
  EXPECT_EQ(heard, (std::vector<std::string>{"reset", "inserted 0,7"}));
  EXPECT_EQ(old->ReferenceCount(), 1) << "the generator let go of the old one";
  // Both realized entries were destroyed straight away, although neither was queued.
  EXPECT_EQ(generator->log.size(), 2u);
  generator->SetCollection(nullptr);
  EXPECT_EQ(generator->GetCount(), 0);
  EXPECT_FALSE(generator->GetCollection());
}

// The view's events as text, and what it shows as data values.
struct ViewWatch {
  // The view's events hold this object's address, so a watch must stay where it was made while the
  // view can still raise them.
  explicit ViewWatch(molvo::CollectionView<Row>& view) : view(view) {
    view.CollectionReset.ConnectMember(this, &ViewWatch::Reset);
    view.ItemsInserted.ConnectMember(this, &ViewWatch::Inserted);
    view.ItemsRemoved.ConnectMember(this, &ViewWatch::Removed);
    view.ItemsChanged.ConnectMember(this, &ViewWatch::Changed);
  }
  void Reset() { heard.push_back("reset"); }
  void Inserted(std::int32_t first, std::int32_t count) { Heard("inserted", first, count); }
  void Removed(std::int32_t first, std::int32_t count) { Heard("removed", first, count); }
  void Changed(std::int32_t first, std::int32_t count) { Heard("changed", first, count); }
  void Heard(const char* what, std::int32_t first, std::int32_t count) {
    heard.push_back(std::string(what) + " " + std::to_string(first) + "," + std::to_string(count));
  }
  // The events since the last call.
  std::vector<std::string> Take() { return std::exchange(heard, {}); }
  // Reads through GetCount and GetItem, so it shows what a user of the view would see, in view
  // order.
  std::vector<int> Values() const {
    std::vector<int> values;
    for (std::int32_t i = 0; i < view.GetCount(); ++i) values.push_back(view.GetItem(i)->value);
    return values;
  }

  molvo::CollectionView<Row>& view;
  std::vector<std::string> heard;
};

TEST(CollectionViewTest, FilterAndGroupModesRebuildAndAnnounceTheView) {
  molvo::CollectionView<Row> view;
  ViewWatch watch(view);
  auto* rows = new Rows(6);  // 0..5, owned by the view
  view.SetCollection(rows);
  // Throws away the events of the first SetCollection, so the checks below start from nothing.
  watch.Take();
  const std::vector<std::string> announced3 = {"reset", "inserted 0,3"};
  const std::vector<std::string> announced4 = {"reset", "inserted 0,4"};

  view.SetFilterFunction([](Row* row) { return row->value % 2 == 0; });
  EXPECT_EQ(watch.Take(), announced3);
  EXPECT_EQ(watch.Values(), (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(view.GetItem(3), nullptr);

  // The even values 0, 2 and 4 fall into groups 0, 2 and 1, which gives the order 0, 4, 2.
  view.SetGroupFunction([](Row* row) { return row->value % 3; });  // groups in order, collection order within
  EXPECT_EQ(watch.Take(), announced3);
  EXPECT_EQ(watch.Values(), (std::vector<int>{0, 4, 2}));

  // 1000 % 3 is 1, the group of 4. It stands before 4 in the collection, so it also does in the
  // view.
  rows->Insert(1, 1);  // 1000: even, group 1
  EXPECT_EQ(watch.Take(), announced4);
  EXPECT_EQ(watch.Values(), (std::vector<int>{0, 1000, 4, 2}));
  rows->Change(0, 7);  // a grouped view does not follow changes
  EXPECT_TRUE(watch.Take().empty());

  // Removing the grouping rebuilds the view, and only now does the earlier change from 0 to 7
  // show: 7 is odd and drops out.
  view.SetGroupFunction({});  // rows 7, 1000, 1, 2, 3, 4, 5
  EXPECT_EQ(watch.Take(), announced3);
  EXPECT_EQ(watch.Values(), (std::vector<int>{1000, 2, 4}));
  // Collection index 3 holds the 2, the second value in the view, hence "changed 1,1".
  rows->Change(3, 6);  // still passes: the view's own index changes
  EXPECT_EQ(watch.Take(), (std::vector<std::string>{"changed 1,1"}));
  rows->Change(2, 9);  // still fails: nothing in the view
  EXPECT_TRUE(watch.Take().empty());
  // Collection index 4 held a 3, which the filter kept out. As an 8 it belongs between 6 and 4,
  // and the view is announced anew.
  rows->Change(4, 8);  // now passes: rebuilt
  EXPECT_EQ(watch.Take(), announced4);
  EXPECT_EQ(watch.Values(), (std::vector<int>{1000, 6, 8, 4}));
  // Takes out 7 and 1000. A filtered view answers with a full rebuild, not with a removal event.
  rows->Remove(0, 2);
  EXPECT_EQ(watch.Take(), announced3);
  EXPECT_EQ(watch.Values(), (std::vector<int>{6, 8, 4}));

  view.SetFilterFunction({});  // passing through again
  EXPECT_EQ(watch.Take(), (std::vector<std::string>{"reset", "inserted 0,5"}));
  // Without filter or groups the removal is passed on as it is, with the collection's own index
  // and no reset.
  rows->Remove(0, 1);
  EXPECT_EQ(watch.Take(), (std::vector<std::string>{"removed 0,1"}));
  EXPECT_EQ(watch.Values(), (std::vector<int>{6, 8, 4, 5}));
}

TEST_F(ListGeneratorTest, OwnHeaderAndFooterItemsAreKeptWhileInUseAndDestroyedOnRelease) {
  auto generator = MakeGenerator(3);
  // Available although this generator was made without a header: the item is handed out apart from
  // the entries and is in use until released.
  molvo::IListItem* header = generator->GetHeaderItem();
  EXPECT_EQ(NameOf(header), "header");
  EXPECT_TRUE(generator->IsHeaderItemInUse());
  EXPECT_EQ(generator->GetHeaderItem(), header);
  molvo::ComponentListItem stranger(BString(u"stranger"));
  generator->ReleaseHeaderItem(&stranger);  // not its own: nothing happens
  generator->ReleaseHeaderItem(nullptr);
  EXPECT_TRUE(generator->IsHeaderItemInUse());
  generator->ReleaseHeaderItem(header);
  EXPECT_FALSE(generator->IsHeaderItemInUse());
  EXPECT_EQ(generator->log, (std::vector<std::string>{"xheader"}));
  generator->ReleaseHeaderItem(header);  // released twice: destroyed once
  EXPECT_EQ(generator->log.size(), 1u);

  generator->SetReuseRecycledItems(true);  // a released item waits for the next call
  // Released with reuse on, the footer is not destroyed, and the next call gives the same item.
  molvo::IListItem* footer = generator->GetFooterItem();
  generator->ReleaseFooterItem(footer);
  EXPECT_FALSE(generator->IsFooterItemInUse());
  EXPECT_EQ(generator->GetFooterItem(), footer);
  generator->ReleaseFooterItem(footer);
  EXPECT_EQ(generator->log.size(), 1u);
  // Turning reuse off destroys the item that was waiting.
  generator->SetReuseRecycledItems(false);
  EXPECT_EQ(generator->log, (std::vector<std::string>{"xheader", "xfooter"}));

  generator->GetHeaderItem();  // still in use when the generator goes: deleted with it
}

}  // namespace
}  // namespace molvo_test
