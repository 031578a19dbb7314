// A pipe whose two ends the test owns, for the posix tests.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/posix/file_descriptor.h"

namespace posix_test {

struct Pipe {
  posix::FileDescriptor read;
  posix::FileDescriptor write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = posix::FileDescriptor(fds[0]);
    write = posix::FileDescriptor(fds[1]);
  }
};

}  // namespace posix_test
