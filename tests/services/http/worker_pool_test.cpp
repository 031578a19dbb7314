#include "services/http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <set>
#include <thread>

using Lumvik::Services::WorkerPool;

namespace {

TEST(WorkerPoolTest, JobsOneAfterAnotherShareAThreadAndABlockedJobHoldsUpNoOther) {
  WorkerPool pool;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 20; ++i) {
    std::promise<std::thread::id> ran;
    pool.Run([&ran] { ran.set_value(std::this_thread::get_id()); });
    threads.insert(ran.get_future().get());
  }
  // A job's end can be seen before its thread waits again, so now and then a
  // second thread starts; far fewer than one per job.
  EXPECT_LT(threads.size(), 10u);

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  pool.Run([released] { released.wait(); });
  std::promise<void> second;
  pool.Run([&second] { second.set_value(); });
  EXPECT_EQ(second.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  release.set_value();
}

TEST(WorkerPoolTest, StopWaitsForTheRunningJobAndRunsNothingAfterIt) {
  auto pool = std::make_unique<WorkerPool>();
  std::promise<void> started;
  std::atomic<bool> sawStopping{false};
  pool->Run([&] {
    started.set_value();
    while (!pool->Stopping()) std::this_thread::yield();
    sawStopping = true;
  });
  started.get_future().wait();
  std::atomic<int> runs{0};
  pool->Run([&runs] { ++runs; });  // dropped, or run before Stop returns
  pool->Stop();
  EXPECT_TRUE(sawStopping);
  const int runsBeforeStop = runs;
  pool->Run([&runs] { ++runs; });  // ignored
  pool.reset();                    // would join any thread that took it
  EXPECT_EQ(runs, runsBeforeStop);
}

}  // namespace
