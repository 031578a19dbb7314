#include "platform/stand_in/stand_in.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Which of the next `calls` calls fail under a plan.
std::vector<int> FailingCalls(stand_in::FailurePlan plan, int calls) {
  // The plan arrives by value, so counting here advances a copy. Calls are numbered from 1: a plan
  // set with FailNth(3) and asked four times yields {3}.
  std::vector<int> failing;
  for (int call = 1; call <= calls; ++call) {
    if (plan.NextCallFails()) failing.push_back(call);
  }
  return failing;
}

TEST(FailurePlanTest, FailsTheChosenCallsOnly) {
  stand_in::FailurePlan none;
  stand_in::FailurePlan next;
  next.FailNth(1);
  stand_in::FailurePlan third;
  third.FailNth(3);
  stand_in::FailurePlan every;
  every.FailEvery(true);
  stand_in::FailurePlan everyThenNot;
  everyThenNot.FailEvery(true);
  everyThenNot.FailEvery(false);

  EXPECT_EQ(FailingCalls(none, 4), std::vector<int>{});
  EXPECT_EQ(FailingCalls(next, 4), std::vector<int>{1});
  EXPECT_EQ(FailingCalls(third, 4), std::vector<int>{3});
  EXPECT_EQ(FailingCalls(every, 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(FailingCalls(everyThenNot, 4), std::vector<int>{});
}

struct Answers {
  int answer = 7;
  std::vector<int> calls;
};

struct Handles {
  int open = 0;
};

// A call as a stand-in makes it: records while a test face lives, answers from the test part.
int Call(stand_in::StandIn<Answers, Handles>& standIn, int argument) {
  auto state = standIn.Lock();
  // The argument is noted only while recording, but the kept count below rises on every call.
  if (state.Recording()) state.test().calls.push_back(argument);
  ++state.kept().open;
  return state.test().answer;
}

TEST(StandInTest, RecordsWhileAFaceLivesAndResetsOnlyTheTestPart) {
  stand_in::StandIn<Answers, Handles> standIn;
  Call(standIn, 1);
  EXPECT_TRUE(standIn.Lock().test().calls.empty());

  standIn.StartRecording();
  standIn.Lock().test().answer = 42;
  EXPECT_EQ(Call(standIn, 2), 42);
  EXPECT_EQ(standIn.Lock().test().calls, std::vector<int>{2});

  // Reset ends the recording, empties the calls and brings the answer back from 42 to 7. The kept
  // part survives, so open reaches 3 after the three calls.
  standIn.Reset();
  EXPECT_FALSE(standIn.Lock().Recording());
  EXPECT_EQ(Call(standIn, 3), 7);
  EXPECT_TRUE(standIn.Lock().test().calls.empty());
  EXPECT_EQ(standIn.Lock().kept().open, 3);
}

}  // namespace
