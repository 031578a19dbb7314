#include "platform/posix/poll.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/posix/file_descriptor.h"
#include "tests/platform/posix/test_pipe.h"

namespace {

// What this binary's poll does on the thread that set it up: fail the next
// `failures` calls with `error`, and note the time-out of every call.
struct ScriptedPoll {
  int failures = 0;
  int error = 0;
  std::vector<int> timeouts;
};

thread_local ScriptedPoll* scripted = nullptr;

// Sets the calling thread's poll up for one test.
class PollScript {
 public:
  PollScript(int failures, int error) : script_{failures, error, {}} { scripted = &script_; }
  ~PollScript() { scripted = nullptr; }
  const std::vector<int>& Timeouts() const { return script_.timeouts; }

 private:
  ScriptedPoll script_;
};

}  // namespace

// Stands in for the C library's poll in this binary, so the helper's calls
// can be made to fail on cue; without a script it is the C library's.
extern "C" int poll(pollfd* descriptors, nfds_t count, int timeout) {
  using Poll = int (*)(pollfd*, nfds_t, int);
  static const auto real = reinterpret_cast<Poll>(::dlsym(RTLD_NEXT, "poll"));
  if (scripted) {
    scripted->timeouts.push_back(timeout);
    if (scripted->failures > 0) {
      --scripted->failures;
      errno = scripted->error;
      return -1;
    }
  }
  return real(descriptors, count, timeout);
}

namespace {

using posix::PollClock;
using posix::PollUntil;

// A pipe whose read end is ready (one byte waits in it).
struct ReadyPipe : posix_test::Pipe {
  ReadyPipe() { EXPECT_TRUE(posix::WriteAll(write.Get(), "x", 1)); }
};

TEST(PollTest, ASignalIsWaitedOutWithTheTimeLeft) {
  ReadyPipe pipe;
  pollfd entry{pipe.read.Get(), POLLIN, 0};
  PollScript script(2, EINTR);
  EXPECT_EQ(PollUntil({&entry, 1}, PollClock::now() + std::chrono::seconds(60)), 1);
  EXPECT_TRUE(entry.revents & POLLIN);
  const std::vector<int>& timeouts = script.Timeouts();
  ASSERT_EQ(timeouts.size(), 3u);
  EXPECT_GT(timeouts[0], 0);
  EXPECT_LE(timeouts[0], 60000);
  EXPECT_LE(timeouts[1], timeouts[0]);  // counted from the one deadline, never started afresh
  EXPECT_LE(timeouts[2], timeouts[1]);
}

TEST(PollTest, ASignalDuringAWaitWithoutDeadlineKeepsWaiting) {
  ReadyPipe pipe;
  pollfd entry{pipe.read.Get(), POLLIN, 0};
  PollScript script(1, EINTR);
  EXPECT_EQ(PollUntil({&entry, 1}, posix::kNoDeadline), 1);
  EXPECT_EQ(script.Timeouts(), (std::vector<int>{-1, -1}));
}

// Polling again after these would fail again at once: a spin, not a wait.
TEST(PollTest, OtherFailuresEndTheWaitAtOnce) {
  for (const int error : {ENOMEM, EINVAL, EFAULT}) {
    ReadyPipe pipe;
    pollfd entry{pipe.read.Get(), POLLIN, 0};
    PollScript script(1, error);
    errno = 0;
    EXPECT_EQ(PollUntil({&entry, 1}, posix::kNoDeadline), -1) << error;
    EXPECT_EQ(errno, error);
    EXPECT_EQ(script.Timeouts().size(), 1u) << error;
  }
}

TEST(PollTest, APassedDeadlineChecksOnceWithoutWaiting) {
  ReadyPipe pipe;
  pollfd waiting{pipe.write.Get(), POLLIN, 0};  // nothing ever comes to a write end
  pollfd ready{pipe.read.Get(), POLLIN, 0};
  PollScript script(0, 0);
  EXPECT_EQ(PollUntil({&waiting, 1}, PollClock::now() - std::chrono::seconds(1)), 0);
  EXPECT_EQ(PollUntil({&ready, 1}, PollClock::now() - std::chrono::seconds(1)), 1);
  EXPECT_EQ(script.Timeouts(), (std::vector<int>{0, 0}));
}

TEST(PollTest, AClosedDescriptorEndsAWaitWithoutDeadline) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  ::close(fds[1]);
  pollfd entry{fds[0], POLLIN, 0};
  EXPECT_EQ(PollUntil({&entry, 1}, posix::kNoDeadline), 1);
  EXPECT_TRUE(entry.revents & POLLNVAL);
}

}  // namespace
