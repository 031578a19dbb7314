// Sequential generators with a fake list host, a dispatcher run by hand and
// the settable clock: deciding headers entry by entry, moving the window,
// deferred recycling into the pools, following insertions and removals that
// split or join groups, sizes, and the library generator's header template.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "molvo/include/ListSequentialGenerator.h"
#include "molvo/list.h"
#include "molvo/movie.h"
#include "molvo_base/test_control.h"
#include "platform/clock/clock.h"
#include "platform/text/utf.h"
#include "tests/support/fake_list_host.h"
#include "tests/support/molvo_fixture.h"

namespace molvo_test {
namespace {

using namespace std::chrono_literals;

// A conversation entry: messages with the same `group` belong together.
struct Message {
  // Ids are given in the order messages are made, so they match the index only until the first
  // insertion or removal. Inserting one message at index 1 of four gives it id 4, and message 1
  // then sits at index 2.
  int id;
  int group;
};

// The grouping that the tests' hook answers with: a new group where the key changes.
std::int32_t ByGroup(const Message& current, const Message& previous) { return current.group != previous.group; }

// A list of messages that tells its listeners about changes. Insert and Remove change the vector
// first and raise the event afterwards, so a handler that asks for a count or an item sees the new
// state. Pointers from GetItem point into the vector and may dangle after either call.
class Messages : public ICollection<Message> {
 public:
  explicit Messages(std::vector<int> groups) {
    for (int group : groups) messages_.push_back({next_++, group});
  }
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(messages_.size()); }
  Message* GetItem(std::int32_t index) override {
    return index >= 0 && index < GetCount() ? &messages_[static_cast<std::size_t>(index)] : nullptr;
  }
  // An index out of range gives null here too, because the lookup goes through GetItem.
  std::shared_ptr<Message> ShareItem(std::int32_t index) override {  // messages are values: a copy
    const Message* message = GetItem(index);
    return message ? std::make_shared<Message>(*message) : nullptr;
  }
  // Inserts messages of these groups at `at`; their ids go on from the last one.
  void Insert(int at, std::vector<int> groups) {
    // Inserting at `at + i` keeps the given order: groups {7, 8} at 2 end up at indices 2 and 3.
    for (std::size_t i = 0; i < groups.size(); ++i) {
      messages_.insert(messages_.begin() + at + static_cast<int>(i), Message{next_++, groups[i]});
    }
    // Raised once for the whole run of new messages, after the last one is in place.
    ItemsInserted.Invoke(at, static_cast<std::int32_t>(groups.size()));
  }
  // The range must lie inside the list, since erase does no checking. The event then carries the
  // position the messages had before they went.
  void Remove(int at, int count) {
    messages_.erase(messages_.begin() + at, messages_.begin() + at + count);
    ItemsRemoved.Invoke(at, count);
  }

 private:
  std::vector<Message> messages_;
  int next_ = 0;
};

// A missing item gives the text "null", so a comparison fails with a readable message instead of a
// crash. The item itself must have a component.
std::string NameOf(molvo::IListItem* item) {
  return item ? text::Utf16ToUtf8(item->GetComponent()->GetName().view()) : "null";
}

// The sequence as "h<id>" and "i<id>", without realizing anything.
std::vector<std::string> Entries(const molvo::SequentialItemGeneratorBase<Message>& generator) {
  std::vector<std::string> entries;
  for (std::uint32_t position = 0; position < generator.GetEntryCount(); ++position) {
    // A position without data shows as id -1, for example "i-1", which none of the expected
    // sequences contain.
    const Message* message = generator.GetDataByRealizedIndex(position);
    entries.push_back((generator.IsHeader(position) ? "h" : "i") + std::to_string(message ? message->id : -1));
  }
  return entries;
}

// Entries are component list items named after their message ("h<id>" for
// a header, "i<id>" for an item), made by the creation hooks; headers are
// allowed through the `ExtendCanCreateHeaders` hook. The switches make the
// hooks answer otherwise.
class Conversation : public molvo::SequentialItemGeneratorBase<Message> {
 public:
  // The hooks are connected before the generator is initialized, so they are in place when the
  // first entry is decided or made.
  explicit Conversation(Messages* messages) : SequentialItemGeneratorBase(messages) {
    ExtendInternalCreateNode.ConnectMember(this, &Conversation::MakeItem);
    ExtendInternalCreateHeader.ConnectMember(this, &Conversation::MakeHeader);
    ExtendCanCreateHeaders.ConnectMember(this, &Conversation::AllowHeaders);
    ItemCreated.ConnectMember(this, &Conversation::Created);
    HeaderCreated.ConnectMember(this, &Conversation::Created);
  }
  ~Conversation() override {
    // The hooks and events point at members of this class, so the generator is shut down while
    // they still exist; by the time the base destructor runs they are gone. Tests that have
    // already called Uninitialize skip this.
    if (IsInitialized()) Uninitialize();
  }

  bool headersAllowed = true;
  // When false, the permission hook still returns `headersAllowed` but leaves `handled` unset,
  // which lets a test tell an unanswered question from a refusal.
  bool permissionHandled = true;
  bool makesItems = true;
  int created = 0;  // created events, pooled items included

 private:
  void MakeItem(Message* data, ItemOut item, HandledOut handled) {
    // With `makesItems` off neither the item nor `handled` is set, so the generator gets no item
    // for the entry. Headers are not affected by the switch.
    if (makesItems) Make("i", data, item, handled);
  }
  void MakeHeader(Message* data, ItemOut item, HandledOut handled) { Make("h", data, item, handled); }
  static void Make(const std::string& kind, Message* data, ItemOut item, HandledOut handled) {
    item.set(new molvo::ComponentListItem(__UTF8ToBString((kind + std::to_string(data->id)).c_str())));
    handled.set(true);
  }
  bool AllowHeaders(HandledOut handled) {
    if (permissionHandled) handled.set(true);
    return headersAllowed;
  }
  // Counts headers and items alike, and also an announcement that carries a null item.
  void Created(Message*, molvo::IListItem*) { ++created; }
};

// The clock, movie and host are fixture members, so they outlive the conversation a test keeps in
// a local variable, whose end may still detach items from the host.
class SequentialGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { molvo::testing::ClearAssertionLog(); }

  // A hosted conversation over messages of these groups, grouped by the hook.
  std::unique_ptr<Conversation> MakeConversation(std::vector<int> groups, bool grouped = true) {
    // `messages_` follows the latest conversation. A test that makes several in a loop must change
    // the list before it makes the next one, and must not use the pointer once its conversation is
    // gone.
    messages_ = new Messages(std::move(groups));
    auto conversation = std::make_unique<Conversation>(messages_);
    if (grouped) conversation->GroupFunction.ConnectFunction(&ByGroup);
    conversation->Initialize(&host_, movie_.get(), movie_->GetLibraryManager());
    return conversation;
  }

  // A failed ASSERT leaves this helper but not the test that called it; the streamed number tells
  // which step failed.
  static void ExtendTailBy(Conversation& conversation, int count) {
    for (int i = 0; i < count; ++i) ASSERT_TRUE(conversation.ExtendTail()) << i;
  }
  // Asking for an item is what creates it, so this walks the positions and drops the results. The
  // count includes entries that have left the window but are not recycled yet.
  static void RealizeAll(Conversation& conversation) {
    for (std::uint32_t position = 0; position < conversation.GetEntryCount(); ++position) {
      conversation.GetEntryItem(position);
    }
  }

  sysclock::ManualClock clock_;
  molvo::Ref<molvo::Movie> movie_{new molvo::Movie};
  FakeHost host_;
  Messages* messages_ = nullptr;  // held by the generator
};

using Seq = std::vector<std::string>;

// Three messages in three groups make six entries. StartAt gives position 0 and just the header,
// and the five calls of ExtendTail in the loop add one entry each, taking the size from 2 to 6.
// After that ExtendTail answers false and changes nothing.
TEST_F(SequentialGeneratorTest, ThreeGroupsExtendOneEntryAtATimeHeaderBeforeEachItem) {
  auto conversation = MakeConversation({0, 1, 2});
  ASSERT_EQ(conversation->StartAt(0), 0);
  EXPECT_EQ(Entries(*conversation), (Seq{"h0"}));
  EXPECT_FALSE(conversation->HasEntriesBefore());
  const Seq expected{"h0", "i0", "h1", "i1", "h2", "i2"};
  for (std::size_t size = 2; size <= expected.size(); ++size) {
    EXPECT_TRUE(conversation->HasEntriesAfter()) << size;
    ASSERT_TRUE(conversation->ExtendTail()) << size;
    EXPECT_EQ(Entries(*conversation), Seq(expected.begin(), expected.begin() + static_cast<long>(size)));
  }
  EXPECT_FALSE(conversation->HasEntriesAfter());
  EXPECT_FALSE(conversation->ExtendTail());
  EXPECT_EQ(conversation->GetTailIndex(), 5u);
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(SequentialGeneratorTest, HeadersNeedAGroupFunctionAndAHandledPermission) {
  struct Case {
    const char* what;
    bool grouped;
    bool handled;  // the permission hook sets handled
    bool allowed;  // and answers
    Seq entries;
  } const cases[] = {
      {"no group function", false, true, true, {"i0", "i1", "i2"}},
      {"permission not handled", true, false, true, {"i0", "i1", "i2"}},
      {"permission refused", true, true, false, {"i0", "i1", "i2"}},
      {"both", true, true, true, {"h0", "i0", "h1", "i1", "h2", "i2"}},
  };
  for (const Case& c : cases) {
    auto conversation = MakeConversation({0, 1, 2}, c.grouped);
    conversation->permissionHandled = c.handled;
    conversation->headersAllowed = c.allowed;
    conversation->StartAt(0);
    // ExtendTail answers false once the data is used up, which ends the loop.
    while (conversation->ExtendTail()) {
    }
    EXPECT_EQ(Entries(*conversation), c.entries) << c.what;
    EXPECT_FALSE(conversation->HasEntriesBefore()) << c.what;
    // The host is shared by the cases, so the generator is shut down before the next one starts.
    conversation->Uninitialize();
  }
}

// Message 5 is in group 4 like message 4 before it, so it starts without a header. Going up, i4
// comes next; group 4 differs from the group 3 of message 3, so h4 is put before i4, and then
// comes i3.
TEST_F(SequentialGeneratorTest, StartingInsideAGroupExtendsTheHeadWithItsItemsThenItsHeader) {
  auto conversation = MakeConversation({0, 1, 2, 3, 4, 4, 5});
  ASSERT_EQ(conversation->StartAt(5), 0);
  EXPECT_EQ(Entries(*conversation), (Seq{"i5"})) << "item 5 continues the group of item 4";
  EXPECT_TRUE(conversation->HasEntriesBefore());
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(Entries(*conversation), (Seq{"i4", "i5"}));
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(Entries(*conversation), (Seq{"h4", "i4", "i5"}));
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(Entries(*conversation), (Seq{"i3", "h4", "i4", "i5"}));
  EXPECT_EQ(conversation->GetTailIndex(), 3u);
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(SequentialGeneratorTest, StartingOutsideTheDataIsReportedAndLeavesNoEntry) {
  auto conversation = MakeConversation({0, 1, 2});
  conversation->StartAt(1);
  // With three messages, 3 is the first index past the end and -1 the last one before the start,
  // so both edges of the check are tried.
  for (std::int32_t index : {3, -1}) {
    // Cleared in each round so that the size of 1 below counts the report of this call alone.
    molvo::testing::ClearAssertionLog();
    EXPECT_EQ(conversation->StartAt(index), -1) << index;
    EXPECT_EQ(Entries(*conversation), (Seq{"h1"})) << "the old sequence stays";
    ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u);
    EXPECT_NE(molvo::testing::AssertionLog()[0].find("Index >= 0 && Index < GetCount()"), std::string::npos);
  }
  // The sequence has one entry, so position 7 is outside it. These lookups answer with null or -1.
  EXPECT_EQ(conversation->GetDataByRealizedIndex(7), nullptr);
  EXPECT_EQ(conversation->GetEntryItem(7), nullptr);
  EXPECT_EQ(conversation->GetDataIndex(7), -1);
}

TEST_F(SequentialGeneratorTest, AnEntryThatComesBackWithinTheDelayKeepsItsItem) {
  auto conversation = MakeConversation({0, 0, 0, 0, 0, 0}, false);
  conversation->StartAt(0);
  ExtendTailBy(*conversation, 5);
  RealizeAll(*conversation);
  molvo::IListItem* first = conversation->GetEntryItem(0);
  ASSERT_EQ(conversation->created, 6);

  // Shrinking moves the head index from 0 to 3 but removes nothing: the three entries stay in
  // front of the window, waiting to be recycled.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(conversation->ShrinkHead());
  EXPECT_EQ(conversation->GetHeadIndex(), 3u);
  // Exactly one second is not enough, as the quiet time has to be longer than the delay. The next
  // test uses 1001 ms to get past it.
  clock_.Advance(1000ms);
  FireDueTimers();
  EXPECT_FALSE(host_.dispatcher.HasPending()) << "not quiet for more than the delay yet: the step waits";
  EXPECT_EQ(conversation->GetEntryCount(), 6u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(conversation->GetHeadIndex(), 0u);
  EXPECT_EQ(conversation->GetEntryItem(0), first);
  EXPECT_EQ(conversation->created, 6) << "no entry made again";
  // Far more than the delay, yet nothing goes, because the three entries are inside the window
  // again and none is waiting.
  clock_.Advance(5s);
  FireDueTimers();
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(conversation->GetEntryCount(), 6u) << "back in the window: never recycled";
}

TEST_F(SequentialGeneratorTest, AfterASecondOfQuietPendingEntriesGoToThePoolLastInFirstOut) {
  auto conversation = MakeConversation({0, 0, 0, 0, 0, 0}, false);
  // Without this switch the test could not expect the released items to come back from the pool.
  conversation->SetReuseRecycledItems(true);
  conversation->StartAt(0);
  ExtendTailBy(*conversation, 5);
  RealizeAll(*conversation);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(conversation->ShrinkHead());
  // The timer does not recycle by itself: it posts the step to the dispatcher, which the test then
  // runs by hand.
  clock_.Advance(1001ms);
  FireDueTimers();
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(Entries(*conversation), (Seq{"i3", "i4", "i5"}));
  // The three entries before the head are gone, so the positions move down: the head goes from 3
  // to 0 and the tail from 5 to 2.
  EXPECT_EQ(conversation->GetHeadIndex(), 0u);
  EXPECT_EQ(conversation->GetTailIndex(), 2u);
  EXPECT_EQ(host_.attached, 3);

  // Going back up reuses the pooled items, the last released (item 2) first.
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(NameOf(conversation->GetEntryItem(0)), "i2");
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(NameOf(conversation->GetEntryItem(0)), "i1");
  // Six events came from the first realizing and two more from the reused items 2 and 1, which
  // makes 8.
  EXPECT_EQ(conversation->created, 8) << "a reused item is announced again";
}

TEST_F(SequentialGeneratorTest, ARecycleStepPastItsSliceGoesOnOnlyWhileMoreThanHalfTheThresholdLieOutside) {
  // Every release takes 25 ms: each removal ends a slice. (Declared first:
  // the generator's end releases items too.)
  struct Slow {
    sysclock::ManualClock* clock;
    void Tick(molvo::IListItem*) { clock->Advance(25ms); }
  } slow{&clock_};
  auto conversation = MakeConversation(std::vector<int>(12, 0), false);
  conversation->StartAt(0);
  ExtendTailBy(*conversation, 11);
  RealizeAll(*conversation);
  // Connected after the entries are realized, so the clock is moved by releases alone.
  conversation->ItemDestroyed.ConnectMember(&slow, &Slow::Tick);
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(conversation->ShrinkHead());
  clock_.Advance(1001ms);
  FireDueTimers();
  // Runs a single posted step. Time is up after the first removal, but the step goes on while more
  // than 5 entries wait: it removes at 8, 7 and 6 and stops at 5.
  ASSERT_TRUE(host_.dispatcher.DispatchOne());
  EXPECT_EQ(conversation->GetHeadIndex(), 5u) << "8 pending: removed while more than 5 lay before the head";
  EXPECT_TRUE(host_.dispatcher.HasPending()) << "the rest is posted again";
  // The steps that are posted again run here until none is left, which takes away all 8 waiting
  // entries and leaves 4 of the 12.
  host_.dispatcher.DispatchAll();
  EXPECT_EQ(conversation->GetHeadIndex(), 0u);
  EXPECT_EQ(conversation->GetEntryCount(), 4u);
}

// The sequence starts as h0 i0 i1 h2 i2 i3, and the new message has id 4. A group of 7 at index 1
// cuts message 1 off from message 0, so it needs its own header h1. A group of 1 at index 2 opens
// the group of message 2, so h4 takes the place of h2.
TEST_F(SequentialGeneratorTest, InsertionsInsideTheSequenceSplitAndJoinGroups) {
  struct Case {
    const char* what;
    int at;
    std::vector<int> groups;
    Seq entries;
  } const cases[] = {
      // Starting messages: ids 0..3 in groups 0, 0, 1, 1.
      {"a new group between two groups", 2, {7}, {"h0", "i0", "i1", "h4", "i4", "h2", "i2", "i3"}},
      {"inside a group, splitting it", 1, {7}, {"h0", "i0", "h4", "i4", "h1", "i1", "h2", "i2", "i3"}},
      {"joining the group that follows", 2, {1}, {"h0", "i0", "i1", "h4", "i4", "i2", "i3"}},
      {"joining both sides", 1, {0}, {"h0", "i0", "i4", "i1", "h2", "i2", "i3"}},
  };
  for (const Case& c : cases) {
    auto conversation = MakeConversation({0, 0, 1, 1});
    conversation->StartAt(0);
    while (conversation->ExtendTail()) {
    }
    // Realized before the insertion, so that a header dropped by it has an item the host must let
    // go. The second pass below makes the items of the new entries, after which the host should
    // hold one per entry.
    RealizeAll(*conversation);
    messages_->Insert(c.at, c.groups);
    EXPECT_EQ(Entries(*conversation), c.entries) << c.what;
    EXPECT_EQ(conversation->GetTailIndex(), c.entries.size() - 1) << c.what;
    RealizeAll(*conversation);
    EXPECT_EQ(host_.attached, static_cast<int>(c.entries.size())) << c.what << ": a dropped header is detached";
    conversation->Uninitialize();
  }
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(SequentialGeneratorTest, InsertingBeforeTheSequenceJoinsItsFirstGroupWithoutAHeader) {
  auto conversation = MakeConversation({0, 1, 1, 2});
  conversation->StartAt(1);
  ExtendTailBy(*conversation, 2);
  EXPECT_EQ(Entries(*conversation), (Seq{"h1", "i1", "i2"}));
  // The new message takes index 1, just before the sequence, and is in the same group as message
  // 1. Message 1 no longer opens its group, so h1 goes and the sequence is not extended to take in
  // the new message.
  messages_->Insert(1, {1});
  EXPECT_EQ(Entries(*conversation), (Seq{"i1", "i2"})) << "message 4 now opens the group, before the sequence";
  // Message 1 moved from index 1 to index 2, and the entry follows it.
  EXPECT_EQ(conversation->GetDataIndex(0), 2);
  EXPECT_EQ(conversation->GetTailIndex(), 1u);
}

// In {0, 1, 0} message 2 comes to follow message 0 in the same group, so h2 goes along with h1 and
// i1. In {0, 1, 1, 2} message 2 now opens group 1 and gets a header it did not have.
TEST_F(SequentialGeneratorTest, RemovingAGroupsOnlyItemRemovesItsHeader) {
  struct Case {
    const char* what;
    std::vector<int> groups;
    int at;
    Seq entries;
    int realized;  // a new header is not realized yet
  } const cases[] = {
      {"the next group stays apart", {0, 1, 2}, 1, {"h0", "i0", "h2", "i2"}, 4},
      {"the groups around it join", {0, 1, 0}, 1, {"h0", "i0", "i2"}, 3},
      {"the rest of a group gets a header", {0, 1, 1, 2}, 1, {"h0", "i0", "h2", "i2", "h3", "i3"}, 5},
  };
  for (const Case& c : cases) {
    auto conversation = MakeConversation(c.groups);
    conversation->StartAt(0);
    while (conversation->ExtendTail()) {
    }
    RealizeAll(*conversation);
    messages_->Remove(c.at, 1);
    EXPECT_EQ(Entries(*conversation), c.entries) << c.what;
    EXPECT_EQ(conversation->GetHeadIndex(), 0u) << c.what;
    EXPECT_EQ(conversation->GetTailIndex(), c.entries.size() - 1) << c.what;
    // Nothing is realized after the removal, so the number shows which items survived. In the last
    // case six entries remain but h2 is new, which leaves 5.
    EXPECT_EQ(host_.attached, c.realized) << c.what;
    conversation->Uninitialize();
  }
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

TEST_F(SequentialGeneratorTest, AChangedCollectionEndsTheSequence) {
  auto conversation = MakeConversation({0, 1});
  conversation->StartAt(0);
  ExtendTailBy(*conversation, 3);
  RealizeAll(*conversation);
  // The event names one message, yet the whole sequence goes and all its items are detached. The
  // test has to call StartAt again if it wants entries.
  messages_->ItemsChanged.Invoke(0, 1);
  EXPECT_EQ(conversation->GetEntryCount(), 0u);
  EXPECT_EQ(host_.attached, 0);
}

// The sequence starts as i1 with the focus on it. Adding i0 in front moves the focus to position
// 1; after i2 is added, shrinking twice leaves i0 and i1 before the head, waiting to be recycled.
TEST_F(SequentialGeneratorTest, FocusFollowsThePositionAndIsDroppedWithTheHeadEntry) {
  auto conversation = MakeConversation({0, 0, 0}, false);
  conversation->StartAt(1);
  conversation->SetFocusIndex(0);
  auto* focused = dynamic_cast<molvo::ComponentListItem*>(conversation->GetEntryItem(0));
  ASSERT_NE(focused, nullptr) << "focusing realized the entry";
  EXPECT_TRUE(focused->IsFocused());
  ASSERT_TRUE(conversation->ExtendHead());
  EXPECT_EQ(conversation->GetFocusIndex(), 1) << "the focused entry moved down";
  ASSERT_TRUE(conversation->ExtendTail());
  ASSERT_TRUE(conversation->ShrinkHead());
  ASSERT_TRUE(conversation->ShrinkHead());
  // Turning this on takes the waiting entries away at once, without the clock, a timer or the
  // dispatcher. The focused i1 is one of them, so the focus index falls back to -1.
  conversation->SetImmediateRecycle(true);
  EXPECT_EQ(Entries(*conversation), (Seq{"i2"}));
  EXPECT_EQ(conversation->GetFocusIndex(), -1);
}

TEST_F(SequentialGeneratorTest, SizesComeFromTheHooksOnceUntilInvalidated) {
  auto conversation = MakeConversation({0, 1});
  int asked = 0;
  // The hook halves the proposed height and counts its calls through the pointer, so the test can
  // tell a fresh answer from a remembered one.
  struct Sizes {
    int* asked;
    void Header(molvo::Vector3F, molvo::Vector3F, molvo::Vector3F proposed, std::int32_t,
                out_param<molvo::Vector3F> size, out_param<bool> handled) {
      ++*asked;
      size.set({proposed.x, proposed.y / 2, 0});
      handled.set(true);
    }
  } sizes{&asked};
  conversation->ExtendInternalGetHeaderSize.ConnectMember(&sizes, &Sizes::Header);
  conversation->StartAt(0);
  ASSERT_TRUE(conversation->ExtendTail());
  // Sizes are fixed point with 16 fraction bits: 40 << 16 is 40 pixels, and the hook makes 20 <<
  // 16 of it.
  const molvo::Vector3F proposed{100 << 16, 40 << 16, 0};
  EXPECT_EQ(conversation->GetEntrySize(0, {}, {}, proposed), (molvo::Vector3F{100 << 16, 20 << 16, 0}));
  EXPECT_EQ(conversation->GetEntrySize(1, {}, {}, proposed), proposed) << "no item size hook";
  EXPECT_EQ(conversation->GetEntrySize(0, {}, {}, proposed).y, 20 << 16);
  EXPECT_EQ(asked, 1);
  conversation->InvalidateEntrySize(0);
  // The result is not needed; the call is there to show that the hook is asked a second time.
  conversation->GetEntrySize(0, {}, {}, proposed);
  EXPECT_EQ(asked, 2);
}

// A null item is not remembered as the answer. The next request runs the creation hook again, so
// an entry can recover once the hook is able to make its item.
TEST_F(SequentialGeneratorTest, AnEntryWithoutItemIsRetriedAndTheHostToleratesTheNullComponent) {
  auto conversation = MakeConversation({0});
  conversation->makesItems = false;
  conversation->StartAt(0);
  ASSERT_TRUE(conversation->ExtendTail());
  EXPECT_EQ(conversation->GetEntryItem(1), nullptr);
  EXPECT_EQ(host_.nullComponents, 1);
  EXPECT_EQ(conversation->created, 1) << "created fires with the null item";
  conversation->makesItems = true;
  EXPECT_EQ(NameOf(conversation->GetEntryItem(1)), "i0") << "asked again";
  // The first, null component was counted apart and not as attached, so one remains.
  EXPECT_EQ(host_.attached, 1);
}

// --- the library generator and a list hosting a sequence ---

const std::string kConversationMovie = R"(<movie library="Chat">
  <character id="1" name="Bubble" type="ComponentClipCharacter">
    <component name="text" width="100" height="20"/>
  </character>
  <character id="2" name="Day" type="ComponentClipCharacter">
    <component name="date" width="100" height="10"/>
  </character>
  <character id="3" name="Ping" type="SoundCharacter"/>
  <root><list name="list" width="200" height="100" itemheight="20"/></root>
</movie>)";

using ChatGenerator = molvo::SequentialLibraryGenerator<Message>;

class SequentialLibraryGeneratorTest : public ListMovieTest {
 protected:
  const std::string& Manifest() const override { return kConversationMovie; }
  void SetUp() override {
    ListMovieTest::SetUp();
    // Cleared after the base set-up, so anything reported while it ran does not count in a test.
    molvo::testing::ClearAssertionLog();
  }
};

TEST_F(SequentialLibraryGeneratorTest, AHeaderCharacterOfAnotherTypeIsRefusedAndTheOldOneKept) {
  ChatGenerator generator(new Messages({0, 1}), movie_.get(), u"Chat", 1);
  generator.GroupFunction.ConnectFunction(&ByGroup);
  EXPECT_FALSE(generator.CanCreateHeaders()) << "no header character yet";
  ASSERT_TRUE(generator.SetHeaderComponent(movie_.get(), BString(u"Chat"), BString(u"Day")));
  molvo::ComponentClipCharacter* day = generator.GetHeaderCharacter();
  ASSERT_NE(day, nullptr);
  EXPECT_TRUE(generator.CanCreateHeaders());

  // The character exists but is a sound, so the type check reports it and the earlier header
  // character stays in use.
  EXPECT_FALSE(generator.SetHeaderComponent(movie_.get(), BString(u"Chat"), BString(u"Ping")));
  EXPECT_EQ(generator.GetHeaderCharacter(), day);
  ASSERT_EQ(molvo::testing::AssertionLog().size(), 1u);
  EXPECT_NE(molvo::testing::AssertionLog()[0].find("spCharacter->TypeOf(TCharacter::GetType())"), std::string::npos);
  EXPECT_FALSE(generator.SetHeaderComponent(movie_.get(), BString(u"Chat"), BString(u"Nobody")));
  EXPECT_EQ(generator.GetHeaderCharacter(), day) << "a missing character is not reported";
  EXPECT_EQ(molvo::testing::AssertionLog().size(), 1u);

  // Clearing answers false just like the refusals above, so the result alone does not show whether
  // the old character was kept.
  EXPECT_FALSE(generator.SetHeaderComponent(movie_.get(), BString(u"Chat"), BString()));
  EXPECT_EQ(generator.GetHeaderCharacter(), nullptr) << "an empty name clears it";
  EXPECT_FALSE(generator.CanCreateHeaders());
}

TEST_F(SequentialLibraryGeneratorTest, AListShowsItsFirstVisibleItemUnderItsHeaderAndFillsItsHeight) {
  // Messages 0 to 2 form group 0 and messages 3 to 7 group 1, so index 3 needs a header when it
  // comes first and index 4 does not.
  ChatGenerator generator(new Messages({0, 0, 0, 1, 1, 1, 1, 1}), movie_.get(), u"Chat", 1);
  generator.GroupFunction.ConnectFunction(&ByGroup);
  generator.SetHeaderComponent(movie_.get(), u"Chat", 2);
  struct Sizes {
    void Header(molvo::Vector3F, molvo::Vector3F, molvo::Vector3F proposed, std::int32_t,
                out_param<molvo::Vector3F> size, out_param<bool> handled) {
      size.set({proposed.x, 10 << 16, 0});
      handled.set(true);
    }
  } sizes;
  generator.ExtendInternalGetHeaderSize.ConnectMember(&sizes, &Sizes::Header);
  list_->SetSequence(&generator);

  list_->SetFirstVisible(3);
  list_->Update();
  // Message 3 opens group 1: its header (10 pixels) and items 3 to 7 (20
  // each) fill the 100 pixels.
  EXPECT_EQ(Entries(generator), (Seq{"h3", "i3", "i4", "i5", "i6", "i7"}));
  // Gives whether the component of an entry is visible and its top edge in whole pixels. Asking
  // for the item would create it if the list had not done so.
  const auto placed = [&](std::uint32_t position) {
    const molvo::Component* component = generator.GetEntryItem(position)->GetComponent();
    return std::pair{component->IsVisible(), component->GetY()};
  };
  EXPECT_EQ(placed(0), std::pair(true, 0));
  EXPECT_EQ(placed(1), std::pair(true, 10));
  // The header takes 10 pixels and four items 80, so i7 starts at 90 and reaches past the bottom
  // edge at 100. With i6 as the last entry 10 pixels would stay empty.
  EXPECT_EQ(placed(5), std::pair(true, 90));

  // Message 4 is not the first of its group, so the window starts with the item. The old h3 and i3
  // remain before the head, which is why positions are taken from GetHeadIndex from here on.
  list_->SetFirstVisible(4);
  list_->Update();
  EXPECT_EQ(generator.GetDataIndex(generator.GetHeadIndex()), 4);
  EXPECT_FALSE(generator.IsHeader(generator.GetHeadIndex()));
  // Items 4 to 7 cover 80 of the 100 pixels and the data ends there, so the tail is the last
  // entry.
  EXPECT_EQ(generator.GetTailIndex(), generator.GetEntryCount() - 1);
  EXPECT_EQ(placed(0).first, false) << "the header left the window: hidden until recycled";
  EXPECT_EQ(placed(generator.GetHeadIndex()), std::pair(true, 0));
  clock_.Advance(1001ms);
  FireDueTimers();
  // Runs posted steps until none is left, as recycling may post itself again.
  while (dispatcher_.DispatchOne()) {
  }
  EXPECT_EQ(Entries(generator), (Seq{"i4", "i5", "i6", "i7"}));
  // The generator is a local variable and the list belongs to the fixture, so the list has to let
  // go of it before the test ends. Doing so also shuts the generator down.
  list_->SetSequence(nullptr);
  EXPECT_FALSE(generator.IsInitialized());
  EXPECT_TRUE(molvo::testing::AssertionLog().empty());
}

}  // namespace
}  // namespace molvo_test
