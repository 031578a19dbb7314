/*
 * Keeps an event's set state as bytes waiting in a pipe or FIFO: readable means set, empty means
 * reset. Both factories pass non-blocking descriptors to one class, so Set, Reset and Acquire work
 * alike on either kind. The reset mode belongs to each object, the state to the kernel's buffer.
 */
#include "platform/events/event.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/text/utf.h"
#include "platform/windows/remote.h"

namespace events {

namespace {

// '%' is itself escaped, so different UTF-8 names cannot collide; "a/b" becomes "event-a%2Fb" and
// stays one path component.
std::string EscapedFileName(std::u16string_view name) {
  std::string escaped = "event-";
  for (const unsigned char byte : text::Utf16ToUtf8(name)) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '_' ||
        byte == '-' || byte == '.') {
      escaped += static_cast<char>(byte);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", byte);
      escaped += hex;
    }
  }
  return escaped;
}

// Opens the FIFO, making it first when missing; refuses anything else found there.
int OpenFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
  // O_RDWR lets the open succeed with no peer, where a non-blocking write-only open would fail
  // with ENXIO.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode) || status.st_uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Event::Event(int readFd, int writeFd, ResetMode mode) : readFd_(readFd), writeFd_(writeFd), mode_(mode) {}

Event::~Event() {
  // A named event holds one descriptor in both fields, which must be closed only once.
  if (writeFd_ != readFd_) ::close(writeFd_);
  ::close(readFd_);
}

std::unique_ptr<Event> Event::CreateUnnamed(ResetMode mode) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
  return std::unique_ptr<Event>(new Event(fds[0], fds[1], mode));
}

std::unique_ptr<Event> Event::CreateNamed(std::u16string_view name, ResetMode mode) {
  if (name.empty()) return nullptr;
  const auto folder = win::remote::RuntimeFolder();
  if (!folder) return nullptr;
  const int fd = OpenFifo(*folder + "/" + EscapedFileName(name));
  if (fd < 0) return nullptr;
  return std::unique_ptr<Event>(new Event(fd, fd, mode));
}

void Event::Set() {
  // Two racing setters may both pass this test and leave two bytes, so Reset drains until empty.
  if (IsSet()) return;
  const char byte = 1;
  // A full pipe is a set event already; nothing else can fail here.
  [[maybe_unused]] const auto written = ::write(writeFd_, &byte, 1);
}

void Event::Reset() {
  while (TakeOne()) {
  }
}

bool Event::IsSet() const {
  int pending = 0;
  return ::ioctl(readFd_, FIONREAD, &pending) == 0 && pending > 0;
}

bool Event::TakeOne() {
  char byte;
  return ::read(readFd_, &byte, 1) == 1;
}

bool Event::Acquire() {
  if (mode_ == ResetMode::kManual) return IsSet();
  // Among competing waiters, the one whose read gets the byte wins.
  if (!TakeOne()) return false;
  Reset();
  return true;
}

}  // namespace events
