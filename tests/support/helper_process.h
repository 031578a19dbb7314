// Second programs run by a test. ChildProcess is a spawned child that is
// killed when the test leaves it running, with a bounded wait for its exit;
// HelperProcess is one whose standard output the test reads line by line.
// Bounded waits (10 s unless a test says otherwise).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/poll.h"

extern char** environ;

namespace lumvik_test {

class ChildProcess {
 public:
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }

  // The exit code, or -1 when the process did not end in time or was killed by a signal.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;  // never started: waitpid(-1) would reap any child
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 protected:
  ChildProcess() = default;

  pid_t pid_ = -1;
  bool exited_ = false;
};

class HelperProcess : public ChildProcess {
 public:
  HelperProcess(const char* program, std::vector<std::string> arguments) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    output_ = out[0];
  }

  ~HelperProcess() { ::close(output_); }

  // The next line of output; "" after 10 s without one.
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      pollfd ready{output_, POLLIN, 0};
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      if (posix::PollUntil({&ready, 1}, deadline) <= 0 || ::read(output_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }

 private:
  int output_ = -1;
};

}  // namespace lumvik_test
