// Windows across processes: the runtime folder, the listener that serves
// published windows, and the client side of posts, sends and lookups.
#include "platform/windows/remote.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/posix/file_descriptor.h"
#include "platform/posix/poll.h"
#include "platform/text/utf.h"
#include "platform/windows/core.h"
#include "platform/windows/queue.h"
#include "platform/windows/window.h"
#include "platform/windows/wire.h"

namespace win {

namespace remote {

namespace {

std::string DefaultFolder() {
  if (const char* chosen = std::getenv("LUMVIK_RUNTIME_DIR"); chosen && *chosen) return chosen;
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) return std::string(xdg) + "/lumvik";
  return "/tmp/lumvik-" + std::to_string(::geteuid());
}

}  // namespace

std::optional<std::string> RuntimeFolder() {
  std::string folder = DefaultFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "lumvik: cannot create runtime folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "lumvik: runtime folder %s is not a folder\n", folder.c_str());
    return std::nullopt;
  }
  if (info.st_uid != ::geteuid()) {
    std::fprintf(stderr, "lumvik: runtime folder %s belongs to user %lu, not to this user (%lu)\n", folder.c_str(),
                 static_cast<unsigned long>(info.st_uid), static_cast<unsigned long>(::geteuid()));
    return std::nullopt;
  }
  if ((info.st_mode & 07777) != 0700) {
    std::fprintf(stderr, "lumvik: runtime folder %s has mode %04o; it must be 0700\n", folder.c_str(),
                 static_cast<unsigned>(info.st_mode & 07777));
    return std::nullopt;
  }
  return folder;
}

bool PeerAllowed(uid_t peerUid, uid_t ownUid) { return peerUid == ownUid; }

// The window table is never destroyed, so this also works at exit, whatever
// static objects are gone by then.
void RemovePublishedSockets() {
  for (const detail::WindowPtr& window : detail::Snapshot()) {
    std::string path;
    {
      std::lock_guard<std::mutex> lock(detail::TableLock());
      path = window->publishedPath;
    }
    if (!path.empty()) ::unlink(path.c_str());
  }
}

bool AcceptsPeer(int socketFd) {
  struct ucred credentials {};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return PeerAllowed(credentials.uid, ::geteuid());
}

}  // namespace remote

namespace detail {

namespace {

using wire::Kind;
using wire::Reply;
using wire::Request;
using wire::Status;

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Accepts connections to published windows on one thread; each connection is
// served on a thread of its own, because a send waits for the UI thread. The
// thread runs until the process ends, or until poll fails for a reason other
// than a signal (reported on stderr).
class Listener {
 public:
  static Listener& Instance() {
    static Listener* instance = new Listener;  // its thread runs until the process ends
    return *instance;
  }

  void Add(int fd, HWND window) {
    std::lock_guard<std::mutex> lock(lock_);
    sockets_[fd] = window;
    Wake();
  }

  void Remove(HWND window) {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto& [fd, handle] : sockets_) {
      if (handle == window) handle = 0;  // closed by the listener thread
    }
    Wake();
  }

 private:
  Listener() {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    std::thread([this] { Run(); }).detach();
  }

  void Wake() {
    char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
  }

  std::vector<pollfd> Watched() {
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = sockets_.begin(); it != sockets_.end();) {
      if (it->second == 0) {
        ::close(it->first);
        it = sockets_.erase(it);
      } else {
        ++it;
      }
    }
    std::vector<pollfd> watched{{wake_[0], POLLIN, 0}};
    for (auto& [fd, handle] : sockets_) watched.push_back({fd, POLLIN, 0});
    return watched;
  }

  HWND WindowOf(int fd) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = sockets_.find(fd);
    return it == sockets_.end() ? 0 : it->second;
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> watched = Watched();
      if (posix::PollUntil(watched, posix::kNoDeadline) < 0) {
        // Not a signal (that is retried) but no memory or too many descriptors:
        // polling again at once would only spin. The windows stop taking
        // requests from other processes, whose calls then fail as unanswered.
        std::fprintf(stderr, "lumvik: window listener stopped: poll failed: %s\n", std::strerror(errno));
        return;
      }
      if (watched[0].revents & POLLIN) {
        char drain[64];
        while (::read(wake_[0], drain, sizeof(drain)) > 0) {
        }
      }
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents & POLLIN) AcceptOn(watched[i].fd);
      }
    }
  }

  void AcceptOn(int listenFd) {
    int connection = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    HWND window = WindowOf(listenFd);
    if (window == 0 || !remote::AcceptsPeer(connection)) {
      ::close(connection);
      return;
    }
    std::thread([connection, window] { Serve(connection, window); }).detach();
  }

  static void Serve(int connection, HWND window);

  std::mutex lock_;
  std::map<int, HWND> sockets_;  // listening socket -> window (0: to close)
  int wake_[2];
};

LRESULT Deliver(const WindowPtr& w, const Request& request, UINT message, std::string& data) {
  if (!request.hasCopyData) return SendLocal(w, message, request.wParam, request.lParam, true);
  COPYDATASTRUCT copy;
  copy.dwData = request.copyDataTag;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = data.data();
  return SendLocal(w, message, request.wParam, reinterpret_cast<LPARAM>(&copy), true);
}

// Answers a request. A post is only checked here: `postLater` receives the
// message to queue once the reply has been written, so a receiver that acts
// on it at once (WM_CLOSE ends the process) cannot cut off the reply.
Reply Answer(const Request& request, const std::string& name, std::string& data, std::string* className,
             std::string* title, HWND window, UINT* postLater) {
  Reply reply;
  WindowPtr w = FindLocal(window);
  if (!w || w->remote) {
    reply.status = Status::NoWindow;
    return reply;
  }
  switch (request.kind) {
    case Kind::Describe: {
      reply.processId = static_cast<std::uint32_t>(::getpid());
      reply.threadId = w->owner->threadId;
      *className = text::Utf16ToUtf8(w->className);
      std::lock_guard<std::mutex> lock(TableLock());
      *title = text::Utf16ToUtf8(w->title);
      return reply;
    }
    case Kind::Foreground: reply.result = SetForegroundWindow(window) ? 1 : 0; return reply;
    case Kind::Send:
    case Kind::Post: {
      UINT message = request.message;
      if (!name.empty()) {
        message = RegisterWindowMessage(text::Utf8ToUtf16(name).c_str());
      } else if (message >= kFirstRegisteredMessage) {
        message = 0;  // a registered number means nothing in another process
      }
      bool postWithPointer = request.kind == Kind::Post && request.hasCopyData;
      if (message == 0 || postWithPointer) {
        reply.status = Status::BadRequest;
        return reply;
      }
      if (request.kind == Kind::Post) {
        *postLater = message;
        reply.result = 1;
        return reply;
      }
      reply.result = Deliver(w, request, message, data);
      return reply;
    }
  }
  reply.status = Status::BadRequest;
  return reply;
}

bool ValidRequest(const Request& request) {
  return request.magic == wire::kMagic && request.nameBytes <= wire::kMaxNameBytes &&
         request.dataBytes <= wire::kMaxDataBytes;
}

void Listener::Serve(int connection, HWND window) {
  posix::FileDescriptor guard(connection);
  timeval limit{10, 0};  // a peer that stalls mid-request does not hold a thread forever
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  Request request;
  if (!posix::ReadAll(connection, &request, sizeof(request)) || !ValidRequest(request)) return;
  std::string name(request.nameBytes, '\0');
  std::string data(request.dataBytes, '\0');
  if (!posix::ReadAll(connection, name.data(), name.size())) return;
  if (!posix::ReadAll(connection, data.data(), data.size())) return;
  std::string className, title;
  UINT postLater = 0;
  Reply reply = Answer(request, name, data, &className, &title, window, &postLater);
  reply.classBytes = static_cast<std::uint32_t>(className.size());
  reply.titleBytes = static_cast<std::uint32_t>(title.size());
  if (posix::SendAll(connection, &reply, sizeof(reply)) &&
      posix::SendAll(connection, className.data(), className.size())) {
    posix::SendAll(connection, title.data(), title.size());
  }
  if (postLater == 0) return;
  // Like a local post to a window that is being destroyed, a post whose window
  // went away in the meantime is dropped.
  if (WindowPtr w = FindLocal(window); w && !w->remote) PostLocal(w, postLater, request.wParam, request.lParam);
}

// How long a request may take. The listener answers lookups, posts and
// foreground requests itself, so only a stopped or wedged process takes
// longer than kListenerLimit; a send waits for the peer's UI thread and is
// bounded only when its caller asks for it.
using Limit = std::optional<std::chrono::milliseconds>;
constexpr Limit kListenerLimit = std::chrono::milliseconds(5000);
constexpr Limit kNoLimit = std::nullopt;

// Bounds every connect, write and read on `fd` by `limit`; a wait that runs
// out fails with EAGAIN.
void LimitWaits(int fd, Limit limit) {
  if (!limit) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*limit);
  const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(*limit - seconds);
  timeval bound{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>(micro.count())};
  if (bound.tv_sec == 0 && bound.tv_usec == 0) bound.tv_usec = 1;  // 0 would mean "no bound"
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
}

bool TimedOut() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// One connect, its waits bounded by `limit`; -1 with errno set when it fails.
int ConnectOnce(const sockaddr_un& address, Limit limit) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  LimitWaits(fd, limit);
  const int rc = posix::RetryOnInterrupt(
      [&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)); });
  const bool accepted = rc == 0 && remote::AcceptsPeer(fd);
  if (!accepted) {
    const int saved = rc == 0 ? EACCES : errno;  // a peer of another user is no full queue
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// The time from now to `deadline`, at least a millisecond.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(1));
}

// A connect that meets a full listen queue (EAGAIN) is made again until
// `limit` has passed: the listener takes the waiting connects one by one.
// Each later wait of the connected socket is bounded by what was left of
// `limit` once it connected.
int Connect(const std::string& path, Limit limit) {
  constexpr auto kPause = std::chrono::milliseconds(10);
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  if (!limit) return ConnectOnce(address, limit);
  const auto deadline = std::chrono::steady_clock::now() + *limit;
  for (;;) {
    const int fd = ConnectOnce(address, Left(deadline));
    if (fd >= 0) {
      LimitWaits(fd, Left(deadline));
      return fd;
    }
    if (!TimedOut() || std::chrono::steady_clock::now() + kPause >= deadline) return -1;
    std::this_thread::sleep_for(kPause);
  }
}

struct Exchange {
  Reply reply;
  std::string className;
  std::string title;
};

bool Transact(const std::string& path, const Request& request, const std::string& name, const void* data, Exchange* out,
              Limit limit) {
  posix::FileDescriptor connection(Connect(path, limit));
  if (!connection.Valid()) return false;
  if (!posix::SendAll(connection.Get(), &request, sizeof(request)) ||
      !posix::SendAll(connection.Get(), name.data(), name.size()) ||
      !posix::SendAll(connection.Get(), data, request.dataBytes) ||
      !posix::ReadAll(connection.Get(), &out->reply, sizeof(out->reply)) || out->reply.magic != wire::kMagic ||
      out->reply.classBytes > wire::kMaxNameBytes || out->reply.titleBytes > wire::kMaxNameBytes) {
    return false;
  }
  out->className.resize(out->reply.classBytes);
  out->title.resize(out->reply.titleBytes);
  return posix::ReadAll(connection.Get(), out->className.data(), out->className.size()) &&
         posix::ReadAll(connection.Get(), out->title.data(), out->title.size());
}

// Builds the request for a message to another process; false when it cannot cross.
bool BuildMessage(Kind kind, UINT message, WPARAM wParam, LPARAM lParam, Request* request, std::string* name,
                  const void** data) {
  request->kind = kind;
  request->message = message;
  request->wParam = wParam;
  request->lParam = lParam;
  *data = nullptr;
  if (message >= kFirstRegisteredMessage) {
    *name = text::Utf16ToUtf8(RegisteredMessageName(message));
    if (name->empty()) return false;
    request->nameBytes = static_cast<std::uint32_t>(name->size());
  }
  if (message == WM_COPYDATA && lParam != 0) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (copy->cbData > wire::kMaxDataBytes || (copy->cbData && !copy->lpData)) return false;
    request->hasCopyData = 1;
    request->copyDataTag = copy->dwData;
    request->dataBytes = copy->cbData;
    request->lParam = 0;
    *data = copy->lpData;
  }
  return true;
}

bool MessageExchange(const RemoteTarget& target, Kind kind, UINT message, WPARAM wParam, LPARAM lParam, Exchange* out,
                     Limit limit) {
  Request request;
  std::string name;
  const void* data;
  if (!BuildMessage(kind, message, wParam, lParam, &request, &name, &data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!Transact(target.socketPath, request, name, data, out, limit)) {
    SetLastError(TimedOut() ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (out->reply.status != Status::Ok) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

bool Describe(const std::string& path, Exchange* out) {
  Request request;
  request.kind = Kind::Describe;
  return Transact(path, request, {}, nullptr, out, kListenerLimit) && out->reply.status == Status::Ok;
}

// "w<pid>-<handle>.sock" -> pid (and the handle); 0 when the name is not a
// published window.
pid_t PublisherOf(const std::string& entry, HWND* publishedHandle = nullptr) {
  unsigned long pid = 0;
  unsigned handle = 0;
  char tail[8] = {};
  if (std::sscanf(entry.c_str(), "w%lu-%x%7s", &pid, &handle, tail) != 3) return 0;
  if (std::strcmp(tail, ".sock") != 0) return 0;
  if (publishedHandle) *publishedHandle = handle;
  return static_cast<pid_t>(pid);
}

void ForgetIfDead(const std::string& path, pid_t publisher) {
  if (::kill(publisher, 0) != 0 && errno == ESRCH) ::unlink(path.c_str());
}

bool Matches(const Exchange& found, const std::u16string* className, const std::u16string* title) {
  return (!className || ClassNameEquals(text::Utf8ToUtf16(found.className), *className)) &&
         (!title || text::Utf8ToUtf16(found.title) == *title);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

void Publish(const WindowPtr& window) {
  auto folder = remote::RuntimeFolder();
  if (!folder) return;
  char leaf[64];
  std::snprintf(leaf, sizeof(leaf), "/w%lu-%x.sock", static_cast<unsigned long>(::getpid()), window->handle);
  std::string path = *folder + leaf;
  sockaddr_un address;
  if (!FillAddress(path, &address)) {
    std::fprintf(stderr, "lumvik: runtime folder path too long for a socket: %s\n", path.c_str());
    return;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  ::unlink(path.c_str());
  // The longest queue of waiting connects the system allows (it caps the
  // number at its own limit): many second starts may knock at once.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, std::numeric_limits<int>::max()) != 0) {
    std::fprintf(stderr, "lumvik: cannot publish window at %s: %s\n", path.c_str(), std::strerror(errno));
    ::close(fd);
    return;
  }
  ::chmod(path.c_str(), 0600);
  // The first window published arranges that the sockets still there at exit go.
  [[maybe_unused]] static const bool removedAtExit = std::atexit(&remote::RemovePublishedSockets) == 0;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    window->publishedPath = path;
  }
  Listener::Instance().Add(fd, window->handle);
}

void Unpublish(Window& window) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    path.swap(window.publishedPath);
  }
  if (path.empty()) return;
  ::unlink(path.c_str());
  Listener::Instance().Remove(window.handle);
}

HWND FindRemote(const std::u16string* className, const std::u16string* title) {
  auto folder = remote::RuntimeFolder();
  if (!folder) return 0;
  for (const std::string& entry : FolderEntries(*folder)) {
    pid_t publisher = PublisherOf(entry);
    if (publisher == 0 || publisher == ::getpid()) continue;
    std::string path = *folder + "/" + entry;
    Exchange found;
    if (!Describe(path, &found)) {
      ForgetIfDead(path, publisher);
      continue;
    }
    if (!Matches(found, className, title)) continue;
    auto target = std::make_shared<RemoteTarget>();
    target->socketPath = path;
    target->processId = found.reply.processId;
    target->threadId = found.reply.threadId;
    return ProxyFor(target, text::Utf8ToUtf16(found.className), text::Utf8ToUtf16(found.title));
  }
  return 0;
}

bool RemoteAlive(const RemoteTarget& target) {
  Exchange found;
  return Describe(target.socketPath, &found);
}

LRESULT SendRemote(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam) {
  Exchange out;
  bool done = MessageExchange(target, Kind::Send, message, wParam, lParam, &out, kNoLimit);
  return done ? static_cast<LRESULT>(out.reply.result) : 0;
}

bool SendRemoteWithin(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam,
                      std::chrono::milliseconds limit, LRESULT* result) {
  Exchange out;
  if (!MessageExchange(target, Kind::Send, message, wParam, lParam, &out, limit)) return false;
  *result = static_cast<LRESULT>(out.reply.result);
  return true;
}

bool PostRemote(const RemoteTarget& target, UINT message, WPARAM wParam, LPARAM lParam) {
  Exchange out;
  return MessageExchange(target, Kind::Post, message, wParam, lParam, &out, kListenerLimit) && out.reply.result != 0;
}

bool ForegroundRemote(const RemoteTarget& target) {
  Request request;
  request.kind = Kind::Foreground;
  Exchange out;
  return Transact(target.socketPath, request, {}, nullptr, &out, kListenerLimit) && out.reply.status == Status::Ok &&
         out.reply.result != 0;
}

}  // namespace detail

bool PostMessageToForeignWindow(HWND foreignWindow, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace detail;
  auto folder = remote::RuntimeFolder();
  if (!folder || foreignWindow == 0) return false;
  std::optional<RemoteTarget> found;
  for (const std::string& entry : FolderEntries(*folder)) {
    HWND handle = 0;
    const pid_t publisher = PublisherOf(entry, &handle);
    if (publisher == 0 || publisher == ::getpid() || handle != foreignWindow) continue;
    RemoteTarget target;
    target.socketPath = *folder + "/" + entry;
    Exchange described;
    if (!Describe(target.socketPath, &described)) {
      ForgetIfDead(target.socketPath, publisher);
      continue;
    }
    if (found) return false;  // two processes publish this handle: never guess
    found = std::move(target);
  }
  return found && PostRemote(*found, message, wParam, lParam);
}

}  // namespace win
