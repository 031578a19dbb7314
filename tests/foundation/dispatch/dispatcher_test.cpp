// The Dispatcher woken through a real window, and CWorkerThread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/dispatch/dispatcher.h"
#include "foundation/dispatch/window_wakeup.h"
#include "platform/windows/windows.h"
#include "tests/support/window_test_support.h"

using namespace win;

namespace {

// A window procedure is a plain function with no captured state, so the fixture's dispatcher
// reaches it through this global. SetUp sets it before any post can send a wake-up, since the
// procedure uses it without a null check.
Dispatcher* windowDispatcher = nullptr;
int wakeUps = 0;

// Each wake-up message takes one call from the queue, not the whole queue. The count goes up
// before DispatchOne, so a call that reads wakeUps sees the number of the wake-up running it: 1
// for the first.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QUEUE_WAKEUP) {
    ++wakeUps;
    windowDispatcher->DispatchOne();
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// A dispatcher whose posts wake a window of this thread, as in the shell.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wintest::EnsureClass(u"DispatchMain", MainWindowProc);
    window = CreateWindow(u"DispatchMain", u"", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
    windowDispatcher = &dispatcher;
    WakeWindowOnPost(dispatcher, window);
    // The counter is global and outlives each fixture, so it starts again from zero for every
    // test.
    wakeUps = 0;
  }
  // TearDown runs before the fixture's members are destroyed, so the window goes away while its
  // dispatcher still exists.
  void TearDown() override { DestroyWindow(window); }

  // Runs the loop until the queue of this thread is empty; returns the wake-ups seen.
  int RunLoop() {
    // The result is the running total since SetUp, not the wake-ups of this one call.
    wintest::Pump();
    return wakeUps;
  }

  Dispatcher dispatcher;
  HWND window = 0;
};

// Set by a posting thread just before it posts; the wake-up slot runs inside
// Post on that thread, under the queue lock, so it sees the lock order.
thread_local int postingTicket = -1;

TEST_F(DispatcherTest, PostsFromThreeThreadsRunInLockOrderOnePerWakeUp) {
  std::vector<int> lockOrder;
  std::vector<int> runOrder;
  // lockOrder needs no mutex of its own because this slot runs under the queue lock. The 600
  // wake-ups expected for 600 posts also show that it takes the place of the slot connected in
  // SetUp; with both active there would be 1200.
  dispatcher.ConnectWakeUp([&, window = window] {
    lockOrder.push_back(postingTicket);
    PostMessage(window, WM_QUEUE_WAKEUP, 0, 0);
  });
  std::vector<std::thread> posters;
  for (int t = 0; t < 3; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Tickets are unique across threads, so equal vectors mean equal order: the fifth post of
        // thread 2 is 2 * 1000 + 4 = 2004.
        int mine = t * 1000 + i;
        postingTicket = mine;
        dispatcher.Post([&runOrder, mine] { runOrder.push_back(mine); });
      }
    });
  }
  // The loop starts only after all posts are in, so runOrder is touched by this thread alone.
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(RunLoop(), 600);
  EXPECT_EQ(runOrder, lockOrder);
  EXPECT_FALSE(dispatcher.HasPending());
}

TEST_F(DispatcherTest, CancelledPostConsumesItsWakeUpAndRunsNothing) {
  int ran = 0;
  std::int32_t id = dispatcher.NewId();
  dispatcher.Post(id, [&] { ++ran; });
  dispatcher.Post(id, [&] { ++ran; });
  // The different increments show which calls ran: 10 means only this one, 12 would mean all
  // three. Both calls under the shared id are cancelled together, yet their wake-up messages still
  // arrive, which makes three.
  dispatcher.Post([&] { ran += 10; });
  dispatcher.Cancel(id);
  EXPECT_EQ(RunLoop(), 3);
  EXPECT_EQ(ran, 10);
  EXPECT_FALSE(dispatcher.HasPending());
  EXPECT_FALSE(dispatcher.DispatchOne()) << "nothing pending does nothing";
}

TEST_F(DispatcherTest, CallThatPostsAgainRunsOnTheNextWakeUp) {
  std::vector<int> runs;
  dispatcher.Post([&] {
    runs.push_back(wakeUps);
    // This post is made while DispatchOne is still running its caller. It waits for its own
    // message instead of running in the same pass, hence {1, 2} and not {1, 1}.
    dispatcher.Post([&] { runs.push_back(wakeUps); });
  });
  EXPECT_EQ(RunLoop(), 2);
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

TEST_F(DispatcherTest, IdsCountFromZeroAndPostReturnsTheId) {
  Dispatcher fresh;
  EXPECT_EQ(fresh.NewId(), 0);
  EXPECT_EQ(fresh.Post([] {}), 1);
  // An id given by the caller leaves the counter alone. NewId took 0 and the plain Post took 1, so
  // the next NewId gives 2, not 8.
  EXPECT_EQ(fresh.Post(7, [] {}), 7);
  EXPECT_EQ(fresh.NewId(), 2);
}

TEST(DispatcherTableTest, MainDispatcherRegistration) {
  EXPECT_EQ(Dispatcher::Find(), nullptr);
  EXPECT_THROW(Dispatcher::GetMain(), std::runtime_error);
  Dispatcher first, second;
  // A null registration leaves the table empty, and of two real ones the first stays in place.
  Dispatcher::Register(nullptr);
  EXPECT_EQ(Dispatcher::Find(), nullptr);
  Dispatcher::Register(&first);
  Dispatcher::Register(&second);
  EXPECT_EQ(&Dispatcher::GetMain(), &first);
  // The table holds the address of a local, so it must be cleared before first goes out of scope.
  Dispatcher::Unregister();
  EXPECT_EQ(Dispatcher::Find(), nullptr);
}

TEST(DispatcherTableTest, DestroyingDiscardsPendingCalls) {
  int ran = 0;
  {
    Dispatcher doomed;
    doomed.Post([&] { ++ran; });
  }
  EXPECT_EQ(ran, 0);
}

TEST(WorkerThreadTest, RunsPostsOnItsThread) {
  CWorkerThread worker;
  worker.Start();
  std::atomic<int> ran{0};
  std::thread::id where;
  std::mutex lock;
  std::condition_variable done;
  for (int i = 0; i < 100; ++i) {
    // where is written before the lock is taken. Reading it later is still ordered, because each
    // call then counts itself under the lock and the wait ends only when all 100 have counted.
    worker.Post([&] {
      where = std::this_thread::get_id();
      std::lock_guard<std::mutex> guard(lock);
      ++ran;
      done.notify_all();
    });
  }
  std::unique_lock<std::mutex> guard(lock);
  ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return ran == 100; }));
  EXPECT_NE(where, std::this_thread::get_id());
}

// Only a post into an empty queue wakes the owner; concurrent posts, each
// racing the owner going back to sleep, must never leave a call unrun.
TEST(WorkerThreadTest, ConcurrentPostsNeverLoseAWakeUp) {
  constexpr int kPosters = 4, kBursts = 2000;
  CWorkerThread worker;
  worker.Start();
  std::mutex lock;
  std::condition_variable done;
  int ran = 0, posted = 0;
  std::vector<std::thread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&, poster] {
      for (int burst = 0; burst < kBursts; ++burst) {
        // Bursts vary from one to three calls: burst 4 of poster 1 gives 1 + 5 % 3 = 3.
        const int calls = 1 + (burst + poster) % 3;
        for (int call = 0; call < calls; ++call) {
          {
            // Counting before the post keeps ran from overtaking posted. The guard ends before
            // Post, so the lock is not held while the worker's calls need it.
            std::lock_guard<std::mutex> guard(lock);
            ++posted;
          }
          worker.Post([&] {
            std::lock_guard<std::mutex> guard(lock);
            ++ran;
            done.notify_all();
          });
        }
        // The pause after every seventh burst gives the worker time to drain the queue and go to
        // sleep, so that later posts meet an empty queue.
        if (burst % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  // posted is final only after the joins; before them, ran could equal it for a moment with more
  // posts to come.
  for (std::thread& poster : posters) poster.join();
  std::unique_lock<std::mutex> guard(lock);
  EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(30), [&] { return ran == posted; }))
      << ran << " of " << posted << " calls ran";
  // A call still running after a timeout needs this lock, so it is released before the worker is
  // stopped.
  guard.unlock();
  worker.Stop();
}

TEST(WorkerThreadTest, StartsAndStopsAThousandTimesWithoutHanging) {
  CWorkerThread worker;
  for (int i = 0; i < 1000; ++i) {
    worker.Start();
    // The second Start meets a running worker and must change nothing. Odd rounds then stop with a
    // call just posted, and the Stop after the loop meets a worker already stopped.
    worker.Start();
    if (i % 2) worker.Post([] {});
    worker.Stop();
  }
  worker.Stop();
}

TEST(WorkerThreadTest, TheProcessWorkerRunsFromStartToExit) {
  CWorkerThread& worker = CWorkerThread::Process();
  EXPECT_TRUE(worker.IsRunning());  // started before main
  std::mutex lock;
  std::condition_variable done;
  std::thread::id where;
  sigset_t blocked;
  worker.Post([&] {
    std::lock_guard<std::mutex> guard(lock);
    // With a null new set, pthread_sigmask changes nothing and only reports the mask of the
    // calling thread, here the worker.
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    where = std::this_thread::get_id();
    done.notify_all();
  });
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return where != std::thread::id(); }));
    EXPECT_NE(where, std::this_thread::get_id());
    // Termination signals stay for the thread that waits for them; faults do not.
    EXPECT_EQ(sigismember(&blocked, SIGTERM), 1);
    EXPECT_EQ(sigismember(&blocked, SIGINT), 1);
    EXPECT_EQ(sigismember(&blocked, SIGSEGV), 0);
  }

  // A forked child has no copy of the thread: its exit must not wait for it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // std::exit runs static destructors and exit handlers, which is the path being tested; _exit
  // would skip them.
  if (child == 0) std::exit(0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  pid_t ended = 0;
  // WNOHANG returns 0 while the child still runs, so a hung child fails the test at the deadline
  // instead of blocking it.
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ended, child) << "the child hung at exit";
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  EXPECT_TRUE(worker.IsRunning());
}

}  // namespace
