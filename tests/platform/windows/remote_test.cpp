// Windows across processes: a helper process publishes a window; this one
// finds it by class, sends it WM_COPYDATA and a registered message, and closes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/text/utf.h"
#include "platform/windows/remote.h"
#include "platform/windows/windows.h"
#include "tests/support/helper_process.h"
#include "tests/support/window_test_support.h"

using namespace win;

namespace {

// A running window_helper with its standard output.
class Helper : public lumvik_test::HelperProcess {
 public:
  // The first argument selects the helper's mode (serve, mutex or linger), the second is the class
  // or mutex name it works with.
  explicit Helper(std::vector<std::string> arguments) : HelperProcess(WINDOW_HELPER_PATH, std::move(arguments)) {}
};

TEST(RemoteWindowTest, SecondProcessFindsTheWindowAndItsMessagesArriveIntact) {
  Helper first({"serve", "HelperShell"});
  // The helper prints this only after its window exists; a search before that could find nothing.
  ASSERT_EQ(first.ReadLine(), "ready");

  // The class name is written in lower case on purpose: the search ignores case across processes
  // too.
  HWND shell = FindWindow(u"helpershell", u"Start");
  ASSERT_NE(shell, 0u);
  EXPECT_EQ(FindWindow(u"HelperShell", nullptr), shell) << "one handle per remote window";
  DWORD processId = 0;
  // A handle with its low bit set still stands for the same window, also when that window belongs
  // to another process.
  GetWindowThreadProcessId(shell | 1, &processId);
  EXPECT_EQ(processId, static_cast<DWORD>(first.Pid()));

  // The text mixes plain letters, two accented ones and a character that needs two UTF-16 units,
  // so a lost or split unit would show in the helper's output.
  std::u16string line = u" --switchtopage Lumvik://Home\\main.page \u00fc\u00df \U0001F600";
  COPYDATASTRUCT copy;
  copy.dwData = 1;
  // The size is in bytes, two for each UTF-16 unit and without a terminator; the helper divides by
  // two again.
  copy.cbData = static_cast<DWORD>(line.size() * 2);
  copy.lpData = line.data();
  // 77 is what the helper's window procedure returns for WM_COPYDATA, so its answer came all the
  // way back.
  EXPECT_EQ(SendMessage(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 77);
  EXPECT_EQ(first.ReadLine(), "copydata 1 " + text::Utf16ToUtf8(line));

  RegisterWindowMessage(u"OnlyHere");
  UINT ping = RegisterWindowMessage(u"WMTestPing");
  // Each process registers a different name before this one, so the message has to be matched by
  // name. The answer 0x1234 ^ 0x5A5A = 0x486E comes only from the helper's branch for
  // "WMTestPing".
  EXPECT_EQ(SendMessage(shell, ping, 0, 0x1234), 0x1234 ^ 0x5A5A);

  EXPECT_FALSE(PostMessage(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)))
      << "a post cannot carry data that dies with the caller";
  EXPECT_TRUE(PostMessage(shell, WM_CLOSE, 0, 0));
  // Waiting for the exit first makes sure that the two checks below look for the window of a
  // process that is gone.
  EXPECT_EQ(first.WaitForExit(), 0);
  EXPECT_FALSE(IsWindow(shell));
  EXPECT_EQ(FindWindow(u"HelperShell", nullptr), 0u);
}

TEST(RemoteWindowTest, AStoppedProcessCannotHangASendWithATimeout) {
  Helper first({"serve", "StoppedShell"});
  ASSERT_EQ(first.ReadLine(), "ready");
  HWND shell = FindWindow(u"StoppedShell", nullptr);
  ASSERT_NE(shell, 0u);
  std::u16string line = u"--home";
  COPYDATASTRUCT copy;
  copy.dwData = 1;
  copy.cbData = static_cast<DWORD>(line.size() * 2);
  copy.lpData = line.data();
  DWORD_PTR answer = 0;

  ::kill(first.Pid(), SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  // The stopped process cannot answer, so the call must give up after 300 ms. The limit of 5
  // seconds below leaves room for a slow machine and still catches a hang.
  EXPECT_EQ(SendMessageTimeout(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 300, &answer), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

  ::kill(first.Pid(), SIGCONT);
  // Once the process runs again the same window answers. The result 1 only says that an answer
  // came; the answer itself, 77, is in the last argument.
  EXPECT_EQ(SendMessageTimeout(shell, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 10000, &answer), 1);
  EXPECT_EQ(answer, 77u);
  EXPECT_TRUE(PostMessage(shell, WM_CLOSE, 0, 0));
  EXPECT_EQ(first.WaitForExit(), 0);
}

// The window sockets of the process `pid` in the runtime folder.
int SocketsOf(pid_t pid) {
  // The dash closes the number, so process 12 ("w12-") does not also count the sockets of process
  // 123 ("w123-").
  const std::string prefix = "w" + std::to_string(pid) + "-";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(*remote::RuntimeFolder()))
    count += entry.path().filename().string().starts_with(prefix);
  return count;
}

// A process removes its window sockets however it ends: also with a window
// still open on a thread of its own, and at a second SIGTERM, which ends it
// at once because its window did not close.
TEST(RemoteWindowTest, AProcessLeavesNoWindowSocketHoweverItEnds) {
  for (const bool signalled : {false, true}) {
    SCOPED_TRACE(signalled ? "a second SIGTERM" : "main returns");
    Helper helper({"linger", "LingeringShell"});
    ASSERT_EQ(helper.ReadLine(), "ready");
    // The helper has two windows, each on a thread of its own, and two sockets to go with them.
    EXPECT_EQ(SocketsOf(helper.Pid()), 2);
    if (signalled) {
      ::kill(helper.Pid(), SIGTERM);
      // Reading this line proves that the first SIGTERM was handled. Without the wait the second
      // could merge with a first one still pending, since ordinary signals are not queued, and the
      // process would go on running.
      EXPECT_EQ(helper.ReadLine(), "close ignored");
      ::kill(helper.Pid(), SIGTERM);
      // Ending by the second signal is reported in the shell's way: 128 + 15 = 143.
      EXPECT_EQ(helper.WaitForExit(), 128 + SIGTERM);
    } else {
      // Both windows share the class, so the title is needed to reach the one on the main thread.
      const HWND window = FindWindow(u"LingeringShell", u"Start");
      ASSERT_NE(window, 0u);
      // With wParam 1 the helper's procedure ends the main loop; any other value would only print
      // "close ignored".
      EXPECT_TRUE(PostMessage(window, WM_CLOSE, 1, 0));
      EXPECT_EQ(helper.WaitForExit(), 0);
    }
    EXPECT_EQ(SocketsOf(helper.Pid()), 0);
  }
}

TEST(RemoteWindowTest, NamedMutexIsSeenByAnotherProcess) {
  // The second argument asks for no ownership: only the existence of the name matters here, not
  // who holds the lock.
  HANDLE held = CreateMutex(nullptr, false, u"Lumvik");
  ASSERT_NE(held, nullptr);
  {
    Helper second({"mutex", "Lumvik"});
    EXPECT_EQ(second.ReadLine(), "exists");
    EXPECT_EQ(second.WaitForExit(), 0);
  }
  // The second helper closed its handle before it ended, so this was the last one and the name
  // becomes free again.
  CloseHandle(held);
  Helper third({"mutex", "Lumvik"});
  EXPECT_EQ(third.ReadLine(), "new");
  EXPECT_EQ(third.WaitForExit(), 0);
}

TEST(RuntimeFolderTest, IsPrivateToTheUser) {
  auto folder = remote::RuntimeFolder();
  ASSERT_TRUE(folder);
  struct stat info;
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions, which must allow the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(RuntimeFolderTest, FolderThatOthersMayEnterIsRefusedAsItIs) {
  std::string saved = wintest::RuntimeFolderEnvironment::Folder();
  std::string open = saved + "-open";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  // mkdir's mode is cut by the process umask, so 0755 is set with chmod to be exact.
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  ::setenv("LUMVIK_RUNTIME_DIR", open.c_str(), 1);
  EXPECT_FALSE(remote::RuntimeFolder());
  // The named mutex depends on the runtime folder, so it fails as well and does not fall back to
  // another place.
  EXPECT_EQ(CreateMutex(nullptr, false, u"Elsewhere"), nullptr);
  struct stat info;
  ASSERT_EQ(::stat(open.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "left as it was";
  ::setenv("LUMVIK_RUNTIME_DIR", saved.c_str(), 1);
  std::filesystem::remove_all(open);
}

TEST(RuntimeFolderTest, FolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
  std::string saved = wintest::RuntimeFolderEnvironment::Folder();
  std::string foreign = saved + "-foreign";
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  // The mode stays 0700, as it should be, and root could enter the folder anyway, so only the
  // owner can be the reason for the refusal.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  ::setenv("LUMVIK_RUNTIME_DIR", foreign.c_str(), 1);
  EXPECT_FALSE(remote::RuntimeFolder());
  EXPECT_EQ(CreateMutex(nullptr, false, u"Elsewhere"), nullptr);
  ::setenv("LUMVIK_RUNTIME_DIR", saved.c_str(), 1);
  std::filesystem::remove_all(foreign);
}

TEST(PeerCheckTest, OnlyTheSameUserIsAccepted) {
  EXPECT_TRUE(remote::PeerAllowed(1000, 1000));
  EXPECT_FALSE(remote::PeerAllowed(1001, 1000));
  // User id 0 gets no exception.
  EXPECT_FALSE(remote::PeerAllowed(0, 1000));
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Both ends of the pair belong to this process, so the peer is the same user.
  EXPECT_TRUE(remote::AcceptsPeer(pair[0]));
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST(PeerCheckTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // mkdtemp writes the final name into this array, so it must be writable. The folder it makes is
  // open to its owner only, hence the chmod that lets the other user through.
  char pattern[] = "/tmp/lumvik-peer-XXXXXX";
  std::string folder = ::mkdtemp(pattern);
  ::chmod(folder.c_str(), 0777);
  std::string path = folder + "/s";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::chmod(path.c_str(), 0777);
  // Listening before the fork means that the child's connect cannot come too early; it waits in
  // the backlog until accept.
  ASSERT_EQ(::listen(listener, 1), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The group has to change first, because after giving up root the process may no longer change
    // it. The child leaves through _exit so that it does not run the test program's own cleanup.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ::_exit(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 2);
  }
  int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  // The file permissions let the connection through, so the refusal has to come from this check of
  // the peer's user.
  EXPECT_FALSE(remote::AcceptsPeer(connection));
  int status = 0;
  ::waitpid(child, &status, 0);
  // The child ends with 1 if it could not change its user and with 2 if it could not connect, so 0
  // confirms that the peer really was the other user.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(connection);
  ::close(listener);
  std::filesystem::remove_all(folder);
}

}  // namespace
