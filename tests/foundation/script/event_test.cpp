/*
 * Checks that an event keeps its handler list correct while the handlers themselves change it,
 * fire it again or destroy it. Add connects a Recorder, and Fire clears the shared log, invokes
 * the event and returns the log as text, so an expected string such as "a1 b1 " shows who ran, in
 * which order and with which value. A handler disconnected inside a firing leaves a dead entry
 * that EntryCount still includes until a walk purges it. TearDown releases the recorders and the
 * event before it compares the allocator's live block count with the one taken at the start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/script/event.h"
#include "platform/lua/allocator.h"

namespace {

using calvane::event;
using Handler = std::function<void(int)>;

// A native handler that records its calls and runs an action inside them.
struct Recorder {
  Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
  void OnFire(int value) {
    log.push_back(name + std::to_string(value));
    // Runs after the log entry is written, so a call is recorded even when the action removes this
    // handler or destroys the event.
    if (action) action(value);
  }
  std::vector<std::string>& log;
  std::string name;
  Handler action;
};

class EventTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The recorders go first, so the event is destroyed while its delegates point at receivers
    // that no longer exist; freeing a delegate must not touch its receiver.
    handlers.clear();
    ev.reset();
    EXPECT_EQ(fast_live_blocks(), blocksBefore) << "every delegate and list block is freed";
  }

  // The returned reference stays valid when the vector grows, because each Recorder has its own
  // heap allocation. This also lets an action call Add while its own recorder is running.
  Recorder& Add(const std::string& name, Handler action = {}) {
    handlers.push_back(std::make_unique<Recorder>(log, name));
    handlers.back()->action = std::move(action);
    EXPECT_TRUE(ev->ConnectMember(handlers.back().get(), &Recorder::OnFire));
    return *handlers.back();
  }
  bool Remove(Recorder& recorder) { return ev->DisconnectMember(&recorder, &Recorder::OnFire); }
  std::string Fire(int value) {
    log.clear();
    ev->Invoke(value);
    std::string joined;
    for (auto& entry : log) joined += entry + " ";
    return joined;
  }

  long blocksBefore = fast_live_blocks();  // before `ev` is made
  std::vector<std::string> log;
  std::vector<std::unique_ptr<Recorder>> handlers;
  std::unique_ptr<event<void(int)>> ev = std::make_unique<event<void(int)>>();
};

TEST_F(EventTest, HandlersRunInConnectionOrderAndDuplicatesAreRefused) {
  EXPECT_EQ(Fire(1), "") << "no handlers: nothing runs";
  EXPECT_FALSE(ev->IsFiring());
  Recorder& a = Add("a");
  Add("b");
  EXPECT_FALSE(ev->ConnectMember(&a, &Recorder::OnFire)) << "equal to a live handler";
  EXPECT_EQ(Fire(1), "a1 b1 ");
  EXPECT_TRUE(Remove(a));
  EXPECT_FALSE(Remove(a)) << "not there any more";
  EXPECT_EQ(ev->EntryCount(), 1u) << "outside a firing the entry goes at once";
  EXPECT_EQ(Fire(2), "b2 ");
}

TEST_F(EventTest, AHandlerThatDisconnectsItselfIsNotCalledAgain) {
  Recorder& a = Add("a");
  a.action = [&](int) { Remove(a); };
  Add("b");
  EXPECT_EQ(Fire(1), "a1 b1 ");
  EXPECT_EQ(ev->EntryCount(), 2u) << "its entry stays until the next walk";
  EXPECT_EQ(Fire(2), "b2 ");
  EXPECT_EQ(ev->EntryCount(), 1u);
}

TEST_F(EventTest, AHandlerThatDisconnectsALaterOneSkipsIt) {
  Recorder* c = nullptr;
  // Captures the pointer by reference because c is connected after this handler; it is set before
  // the first firing reads it.
  Add("a", [&](int) { Remove(*c); });
  Add("b");
  c = &Add("c");
  EXPECT_EQ(Fire(1), "a1 b1 ");
  EXPECT_EQ(ev->EntryCount(), 2u) << "the walk deleted it when it reached it";
}

TEST_F(EventTest, AHandlerConnectedDuringAFiringRunsInThatFiring) {
  Add("a", [&](int) {
    // The size is 2 only in the first firing, so one "late" is added; the second firing finds 3
    // recorders and adds nothing.
    if (handlers.size() == 2) Add("late");
  });
  Add("b");
  EXPECT_EQ(Fire(1), "a1 b1 late1 ");
  EXPECT_EQ(Fire(2), "a2 b2 late2 ");
}

TEST_F(EventTest, ReconnectingAfterADisconnectDuringAFiringIsAccepted) {
  Recorder& b = Add("b");
  Add("a", [&](int) {
    Remove(b);
    EXPECT_TRUE(ev->ConnectMember(&b, &Recorder::OnFire)) << "the old entry is no longer live";
  });
  // The list starts as b, a. While a runs, the first b dies and a new b is appended, which the
  // same walk then reaches; dead b, a and live b make 3 entries.
  EXPECT_EQ(Fire(1), "b1 a1 b1 ");
  EXPECT_EQ(ev->EntryCount(), 3u);
  // Index 1 is "a"; without its action the second firing no longer swaps b's entry.
  handlers[1]->action = {};
  EXPECT_EQ(Fire(2), "a2 b2 ");
  EXPECT_EQ(ev->EntryCount(), 2u) << "the next firing purged the old entry";
}

TEST_F(EventTest, DisconnectRemovesTheLiveHandlerNotAPurgedOne) {
  Recorder& a = Add("a");
  a.action = [&](int) {  // re-subscribes itself: a dead and a live entry side by side
    Remove(a);
    ev->ConnectMember(&a, &Recorder::OnFire);
    // The walk still reaches the new entry in this firing. With the action cleared, that second
    // call only logs; otherwise it would subscribe again and the walk would keep finding new
    // entries.
    a.action = {};
  };
  Fire(1);
  ASSERT_EQ(ev->EntryCount(), 2u);
  // The dead entry comes first and names the same object and method, so the search has to pass
  // over it to reach the live one.
  EXPECT_TRUE(Remove(a));
  EXPECT_EQ(Fire(2), "") << "the handler is really gone";
}

TEST_F(EventTest, CountCallbackHearsTheNumberOfEntries) {
  std::vector<unsigned> counts;
  struct Listener {
    std::vector<unsigned>* counts;
    void Count(unsigned count) { counts->push_back(count); }
  } listener{&counts};
  ev->SetCountCallback(calvane::delegate<void(unsigned)>(
      new calvane::detail::MemberDelegate<void(unsigned), Listener, decltype(&Listener::Count)>(&listener,
                                                                                                &Listener::Count)));

  Recorder& a = Add("a");
  EXPECT_EQ(counts, std::vector<unsigned>({1}));
  EXPECT_FALSE(ev->ConnectMember(&a, &Recorder::OnFire));
  EXPECT_EQ(counts.size(), 1u) << "a refused Connect is not reported";
  Recorder& b = Add("b");
  b.action = [&](int) { Remove(b); };
  Fire(1);
  EXPECT_EQ(counts.size(), 2u) << "Disconnect is not reported";
  Add("c");
  // b disconnected itself after the walk had reached its entry, so a, the dead b and c make 3.
  EXPECT_EQ(counts.back(), 3u) << "the unpurged entry still counts";
}

TEST_F(EventTest, NestedFiringAndRemovalDuringItStaySound) {
  int depth = 0;
  Recorder* b = nullptr;
  Add("a", [&](int value) {
    // Values go 1, 11, 21 as the firings nest. The innermost call removes b before any walk
    // reaches it, so c runs at 21, then at 11 and 1 as the outer walks resume. As depth stays 3,
    // the outer calls try to remove b again and find nothing live.
    if (++depth < 3) ev->Invoke(value + 10);
    if (depth == 3) Remove(*b);
  });
  b = &Add("b");
  Add("c");
  EXPECT_EQ(Fire(1), "a1 a11 a21 c21 c11 c1 ");
  EXPECT_EQ(ev->EntryCount(), 2u) << "the outermost walk purged b";
}

TEST_F(EventTest, DestroyingTheEventInsideAHandlerStopsTheWalk) {
  Add("a");
  // The event dies while its own Invoke is on the stack, so the walk may not read the list after
  // this handler returns. The recorders and the log belong to the fixture and survive.
  Add("kill", [&](int) { ev.reset(); });
  Add("never");
  EXPECT_EQ(Fire(1), "a1 kill1 ");
  EXPECT_EQ(ev, nullptr);
}

TEST_F(EventTest, DestroyingTheEventInsideANestedFiringStopsEveryWalk) {
  Add("a", [&](int value) {
    if (value == 1) {
      ev->Invoke(2);
    } else {
      // Both the inner and the outer walk are active here, and each must learn that the event is
      // gone before it looks for "never".
      ev.reset();
    }
  });
  Add("never");
  EXPECT_EQ(Fire(1), "a1 a2 ");
}

// For the input 5 the two functions give 10 and 6, so the answer shows whose result was returned.
int Twice(int value) { return value * 2; }
int Plus(int value) { return value + 1; }

TEST_F(EventTest, ResultsComeFromTheLastLiveHandler) {
  event<int(int)> hook;
  EXPECT_EQ(hook.Invoke(5), 0) << "no handler: the default";
  EXPECT_TRUE(hook.ConnectFunction(Twice));
  EXPECT_FALSE(hook.ConnectFunction(Twice));
  EXPECT_EQ(hook.Invoke(5), 10);
  EXPECT_TRUE(hook.ConnectFunction(Plus));
  EXPECT_EQ(hook.Invoke(5), 6);
  EXPECT_TRUE(hook.DisconnectFunction(Plus));
  EXPECT_EQ(hook.Invoke(5), 10);
}

TEST_F(EventTest, AnEventServesAsAHandlerAndClonesItsHandlers) {
  Recorder& a = Add("a");
  Add("b");
  auto* clone = static_cast<event<void(int)>*>(ev->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->EntryCount(), 2u);
  EXPECT_TRUE(clone->Equals(*clone));
  // Equal handler lists are not enough: the clone differs from its source although both hold a and
  // b.
  EXPECT_FALSE(clone->Equals(*ev));

  event<void(int)> outer;
  EXPECT_TRUE(outer.Connect(clone));  // owned by outer from here
  // The refusal must leave the clone alive, since outer still holds it and invokes it below.
  EXPECT_FALSE(outer.Connect(clone)) << "the same event again";
  Remove(a);
  log.clear();
  outer.Invoke(7);
  EXPECT_EQ(log, std::vector<std::string>({"a7", "b7"})) << "the clone keeps its own handlers";
}

}  // namespace
