/*
 * Checks the owning descriptor type and the helpers that move whole buffers through pipes and
 * sockets. The tests drive real descriptors into the awkward cases: transfers larger than the
 * kernel's buffer, an early end of data, a signal during a read, and a peer that does not read or
 * has gone. Where one side would block, it runs on a thread of its own and is joined before the
 * results are compared.
 */
#include "platform/posix/file_descriptor.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/platform/posix/test_pipe.h"

namespace {

using posix::FileDescriptor;

using posix_test::Pipe;

// Asks for the descriptor's flags, which fails on a closed number and changes nothing on an open
// one.
bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptorTest, ClosesWhatItOwnsOnce) {
  Pipe pipe;
  const int fd = pipe.read.Get();
  {
    FileDescriptor moved = std::move(pipe.read);
    EXPECT_FALSE(pipe.read.Valid());
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));

  // After Release the pipe no longer owns the number, so the test takes on closing it through a
  // new owner.
  const int released = pipe.write.Release();
  EXPECT_TRUE(IsOpen(released));
  EXPECT_TRUE(FileDescriptor(released).Close());
  EXPECT_FALSE(IsOpen(released));
}

TEST(FileDescriptorTest, MovesBuffersLargerThanOneTransfer) {
  Pipe pipe;
  const std::string sent(1 << 20, 'x');  // far more than a pipe holds
  // The writer needs its own thread, as it blocks once the pipe is full until the reader drains
  // it. Closing the write end then gives ReadFull its end of data; without it the read would wait
  // for the 10 extra bytes for ever.
  std::thread writer([&] {
    EXPECT_TRUE(posix::WriteAll(pipe.write.Get(), sent.data(), sent.size()));
    pipe.write.Close();
  });
  std::string received(sent.size() + 10, '\0');
  EXPECT_EQ(posix::ReadFull(pipe.read.Get(), received.data(), received.size()), static_cast<ssize_t>(sent.size()));
  writer.join();
  received.resize(sent.size());
  EXPECT_EQ(received, sent);
}

TEST(FileDescriptorTest, ReadAllFailsAtAnEarlyEnd) {
  Pipe pipe;
  ASSERT_TRUE(posix::WriteAll(pipe.write.Get(), "abc", 3));
  pipe.write.Close();
  // Three bytes arrive where four are asked for, and a part counts as failure.
  char buffer[4];
  EXPECT_FALSE(posix::ReadAll(pipe.read.Get(), buffer, sizeof buffer));
}

void Ignore(int) {}

TEST(FileDescriptorTest, ReadingGoesOnAfterASignal) {
  struct sigaction action {};
  action.sa_handler = Ignore;  // no SA_RESTART: the blocked read fails with EINTR
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  Pipe pipe;
  char buffer[2] = {};
  bool read = false;
  std::thread reader([&] { read = posix::ReadAll(pipe.read.Get(), buffer, sizeof buffer); });
  // Gives the reader time to block in its read, so that the signal interrupts a wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(posix::WriteAll(pipe.write.Get(), "ok", 2));
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(read);
  EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST(FileDescriptorTest, SendingFailsInsteadOfRaisingSigpipeOrBlocking) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
  FileDescriptor mine(pair[0]);
  FileDescriptor peer(pair[1]);
  const std::string big(8 << 20, 'y');  // more than the socket buffers hold
  const auto start = std::chrono::steady_clock::now();
  // Nobody reads from peer, so the buffers fill up and the send must give up at the deadline,
  // neither earlier nor by blocking on.
  EXPECT_FALSE(posix::SendAll(mine.Get(), big.data(), big.size(), start + std::chrono::milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

  peer.Close();
  EXPECT_FALSE(posix::SendAll(mine.Get(), "z", 1));  // the process is still here: no SIGPIPE
}

}  // namespace
