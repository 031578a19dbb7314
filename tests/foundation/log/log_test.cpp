// Logging: the manager's filters and lock, statements, the sinks and the print functions.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/log/credentials.h"
#include "foundation/log/debug_output_sink.h"
#include "foundation/log/debug_printf.h"
#include "foundation/log/file_log_sink.h"
#include "foundation/log/log_manager.h"
#include "foundation/log/remote_trace_sink.h"
#include "foundation/log/scoped_log.h"
#include "foundation/log/shell_log.h"
#include "foundation/registry/registry_key.h"
#include "platform/debug/debug_output.h"
#include "platform/debug/problem_report.h"
#include "platform/registry/database.h"
#include "platform/text/utf.h"
#include "tests/support/registry_fixture.h"

using namespace Lumvik::Log;

namespace {

struct Record {
  std::int32_t level;
  std::u16string name;
  std::u16string message;
};

class RecordingSink : public ILogSink {
 public:
  void Write(std::uint64_t, std::int32_t level, BString name, BString message) override {
    records.push_back({level, std::u16string(name.view()), std::u16string(message.view())});
  }
  std::vector<Record> records;
};

void Log(IScopedLog& log, std::int32_t level, std::u16string_view text) {
  if (log.IsEnabled(level)) *log.CreateStream(level) << text;
}

TEST(LogManager, LevelAndExactNameFilters) {
  struct Case {
    std::int32_t entryLevel;
    const char16_t* filter;
    const char16_t* logger;
    std::int32_t level;
    bool accepted;
  };
  const Case cases[] = {
      {2, u"", u"lumvikmain", 1, false},         {2, u"", u"lumvikmain", 2, true},
      {2, u"", u"lumvikmain", 9, true},          {0, u"Contacts", u"Contacts", 0, true},
      {0, u"Contacts", u"ContactsDb", 5, false}, {0, u"Contacts", u"contacts", 5, false},
      {0, u"Contacts", u"Cont", 5, false},       {3, u"Shell", u"Shell", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entryLevel << " " << text::Utf16ToUtf8(c.filter) << " "
                                    << text::Utf16ToUtf8(c.logger) << " " << c.level);
    LogManager manager;
    RecordingSink sink;
    manager.AddSink(&sink, c.entryLevel, c.filter);
    auto log = manager.GetScopedLog(c.logger);
    EXPECT_EQ(log->IsEnabled(c.level), c.accepted);
    *log->CreateStream(c.level) << u"text";
    ASSERT_EQ(sink.records.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      EXPECT_EQ(sink.records[0].name, c.logger);
      EXPECT_EQ(sink.records[0].message, u"text");
      EXPECT_EQ(sink.records[0].level, c.level);
    }
  }
}

TEST(LogManager, SinkListOperations) {
  LogManager manager;
  auto log = manager.GetScopedLog(u"application");
  EXPECT_FALSE(log->IsEnabled(0));
  EXPECT_FALSE(log->IsEnabled(100));
  *log->CreateStream(5) << u"dropped";

  RecordingSink twice, filtered;
  log->AddSink(&twice);
  log->AddSink(&twice, 1);
  log->AddSink(&filtered, BString(u"navigator"));
  log->AddSink(nullptr);
  Log(*log, 0, u"a");
  EXPECT_EQ(twice.records.size(), 1u);  // the level-1 entry refuses level 0
  Log(*log, 1, u"b");
  EXPECT_EQ(twice.records.size(), 3u);
  EXPECT_TRUE(filtered.records.empty());
  Log(*log->GetScopedLog(u"navigator"), 0, u"c");
  EXPECT_EQ(filtered.records.size(), 1u);

  std::size_t beforeRemoval = twice.records.size();
  log->RemoveSink(&twice);  // both entries go
  Log(*log, 5, u"d");
  EXPECT_EQ(twice.records.size(), beforeRemoval);
}

TEST(LogStream, TextsAndNumbers) {
  LogManager manager;
  RecordingSink sink;
  manager.AddSink(&sink, 0, BString());
  {
    auto stream = manager.CreateStream(1, u"power");
    *stream << u"battery " << 42 << ' ' << -7 << u' ' << 4000000000u << " Zoë " << BString(u"ok") << ' ' << 1.5;
    EXPECT_TRUE(sink.records.empty());  // written when the statement ends
  }
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].message, u"battery 42 -7 4000000000 Zoë ok 1.5");
}

TEST(LogStream, AStatementIsCutAtItsCap) {
  LogManager manager;
  RecordingSink sink;
  manager.AddSink(&sink, 0, BString());
  {
    auto stream = manager.CreateStream(0, u"molvo");
    std::u16string chunk(1'000'000, u'a');
    for (int i = 0; i < 5; ++i) *stream << chunk;
    EXPECT_FALSE(stream->Failed());
    *stream << u"bc";
    EXPECT_TRUE(stream->Failed());
    *stream << u"d";
  }
  ASSERT_EQ(sink.records.size(), 1u);
  EXPECT_EQ(sink.records[0].message.size(), LogStream::kMaximumCapacity);
}

TEST(LogStream, AStatementHoldsTheLockButMayNest) {
  LogManager manager;
  RecordingSink sink;
  manager.AddSink(&sink, 0, BString());
  auto log = manager.GetScopedLog(u"Shell");
  std::atomic<bool> otherDone{false};
  std::thread other;
  {
    auto outer = log->CreateStream(0);
    *outer << u"outer";
    other = std::thread([&] {
      Log(*log, 0, u"other thread");
      otherDone = true;
    });
    Log(*log, 0, u"nested");  // same thread: does not block
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherDone);  // waits for the outer statement
  }
  other.join();
  ASSERT_EQ(sink.records.size(), 3u);
  EXPECT_EQ(sink.records[0].message, u"nested");
  EXPECT_EQ(sink.records[1].message, u"outer");
  EXPECT_EQ(sink.records[2].message, u"other thread");
}

TEST(LogManager, CredentialsInLocationsAreMasked) {
  struct Case {
    const char16_t* message;
    const char16_t* written;
  };
  const Case cases[] = {
      {u"GET http://ann:s3cret@proxy:8080/a?b=c", u"GET http://***@proxy:8080/a?b=c"},
      {u"ftp://bob@host/x https://u:p@h", u"ftp://***@host/x https://***@h"},
      {u"no location: a@b", u"no location: a@b"},
      {u"Lumvik://Home\\main.page", u"Lumvik://Home\\main.page"},
      {u"http://@h/", u"http://@h/"},
      // Everything up to the location's last "@", whatever it holds.
      {u"http://user:S3cr3tPw/x@host/", u"http://***@host/"},
      {u"http://u:pa#ss@h/x", u"http://***@h/x"},
      {u"http://u:p?q=a@b", u"http://***@b"},
      {u"<a href=\"http://u:p<w>@h/\">", u"<a href=\"http://***@h/\">"},
      {u"http://u:two words@h/", u"http://***@h/"},
      {u"http://u:p@q@h:81/", u"http://***@h:81/"},
      {u"http://u:@h/", u"http://***@h/"},
      {u"http://u:s@h\\dir\\a@b", u"http://***@b"},
      // Backslashes count as slashes, after the scheme too.
      {u"http:\\\\user:S3cr3tPw@host", u"http:\\\\***@host"},
      {u"http:/\\u:p@h\\dir", u"http:/\\***@h\\dir"},
      {u"Lumvik://u:secret@Home\\main.page", u"Lumvik://***@Home\\main.page"},
      {u"C:\\dir\\a@b", u"C:\\dir\\a@b"},
      // A location ends at the line's end.
      {u"http://u:p\nx@h", u"http://u:p\nx@h"},
      {u"http://u:p@h\r\nhttps://v:q@i/", u"http://***@h\r\nhttps://***@i/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskCredentials(c.message).view(), std::u16string_view(c.written));

  LogManager manager;
  RecordingSink sink;
  manager.AddSink(&sink, 0, BString());
  manager.Write(0, u"lumvikmain", u"http://a:b@c/");
  EXPECT_EQ(sink.records.at(0).message, u"http://***@c/");
}

// A request's address may have lost its scheme in reading
// ("http:\\\\u:p@h" is read as host "http"); its credentials are then
// looked for from its start.
TEST(LogManager, CredentialsOfOneLocationAreMaskedWithOrWithoutAScheme) {
  struct Case {
    const char16_t* location;
    const char16_t* written;
  };
  const Case cases[] = {
      {u"http://u:p@h/", u"http://***@h/"},     {u"http:80/\\user:S3cr3tPw@host", u"***@host"},
      {u"user:S3cr3tPw/x@host/", u"***@host/"}, {u"h:80/\\u:p@x/?to=http://y", u"***@x/?to=http://y"},
      {u"http://host/a", u"http://host/a"},     {u"@host", u"@host"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskLocationCredentials(c.location).view(), std::u16string_view(c.written));
}

TEST(Sinks, DebugOutputAddsALineEndOnlyWhenMissing) {
  debugout::DebugOutputCapture capture;
  DebugOutputSink sink;
  sink.Write(0, 0, u"navigation", u"to page");
  sink.Write(0, 0, u"navigation", u"done\n");
  EXPECT_EQ(capture.Text(), "navigation - to page\nnavigation - done\n");
}

TEST(Sinks, PrintFunctionsCutLongLines) {
  debugout::DebugOutputCapture capture;
  DebugPrintf(u"Volume %d of %s", 3, u"ring");
  KernelDebugPrintf(u"%s", std::u16string(300, u'k'));
  EXPECT_EQ(capture.Text(), "Volume 3 of ring\r\n" + std::string(253, 'k') + "\r\n");
}

// A fresh device root (and registry) per test.
using TempRoot = RegistryFixture;

using FileSink = TempRoot;

TEST_F(FileSink, WritesUtf16LeRecordsWithoutAByteOrderMark) {
  std::filesystem::create_directory(root_ / "QorLog");
  { std::ofstream(root_ / "QorLog" / "trace.txt") << "old contents"; }
  {
    FileLogSink sink(u"\\qorlog\\trace.txt");
    ASSERT_TRUE(sink.IsOpen());
    sink.Write(0, 0, u"Shell", u"Zoë\n");
    sink.Write(0, 0, u"x", u"y");
  }
  std::ifstream in(root_ / "QorLog" / "trace.txt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string expected = u"Shell - Zoë\n\r\nx - y\r\n";
  std::string expectedBytes;
  for (char16_t unit : expected) {
    expectedBytes += static_cast<char>(unit & 0xFF);
    expectedBytes += static_cast<char>(unit >> 8);
  }
  EXPECT_EQ(bytes, expectedBytes);
}

TEST_F(FileSink, PathsOutsideTheRootOrUncreatableStaySilent) {
  FileLogSink escaping(u"\\..\\escaped.txt");
  EXPECT_FALSE(escaping.IsOpen());
  escaping.Write(0, 0, u"a", u"b");
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "escaped.txt"));
  FileLogSink noFolder(u"\\missing\\trace.txt");
  EXPECT_FALSE(noFolder.IsOpen());
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(FileSink, ANewTraceFileIsForItsUserOnly) {
  FileLogSink sink(u"\\trace.txt");
  ASSERT_TRUE(sink.IsOpen());
  struct stat status {};
  ASSERT_EQ(::stat((root_ / "trace.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileSink, LinksPipesAndTheRegistrysFilesAreRefusedAndLeftAlone) {
  ASSERT_EQ(winreg::RegistrySetDWORD(winreg::HKEY_CURRENT_USER, u"Software\\Kept", u"v", 7), winreg::S_OK);
  const std::filesystem::path outside = root_.string() + "-outside";
  std::filesystem::create_directory(outside);
  { std::ofstream(outside / "victim.txt") << "precious"; }
  std::filesystem::create_directory(root_ / "QorLog");
  std::filesystem::create_symlink(outside / "victim.txt", root_ / "QorLog" / "link.txt");
  std::filesystem::create_directory_symlink(outside, root_ / "linked");
  std::filesystem::create_hard_link(winreg::DatabaseFiles()[0], root_ / "QorLog" / "hard.txt");
  ASSERT_EQ(::mkfifo((root_ / "QorLog" / "pipe").c_str(), 0600), 0);

  for (const char16_t* path :
       {u"\\QorLog\\link.txt", u"\\linked\\victim.txt", u"\\linked\\new.txt", u"\\registry.db", u"\\REGISTRY.DB",
        u"registry.db-wal", u"\\registry.db-shm", u"\\QorLog\\hard.txt", u"\\QorLog\\pipe"}) {
    FileLogSink sink(path);
    EXPECT_FALSE(sink.IsOpen()) << text::Utf16ToUtf8(path);
    sink.Write(0, 0, u"a", u"b");
  }
  EXPECT_EQ(Contents(outside / "victim.txt"), "precious");
  EXPECT_FALSE(std::filesystem::exists(outside / "new.txt"));
  std::uint32_t value = 0;
  EXPECT_EQ(winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, u"Software\\Kept", u"v", &value), winreg::S_OK);
  EXPECT_EQ(value, 7u);
  winreg::testing::Reopen();  // and it still opens afresh
  EXPECT_EQ(winreg::RegistryGetDWORD(winreg::HKEY_CURRENT_USER, u"Software\\Kept", u"v", &value), winreg::S_OK);
  std::filesystem::remove_all(outside);
}

// A loopback listener on a free port that collects everything sent to it.
class Listener {
 public:
  Listener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 1);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int peer = ::accept(socket_, nullptr, nullptr);
      char buffer[4096];
      for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) received_.append(buffer, n);
      ::close(peer);
    });
  }
  ~Listener() {
    if (thread_.joinable()) {
      ::shutdown(socket_, SHUT_RDWR);
      thread_.join();
    }
    ::close(socket_);
  }
  std::uint16_t Port() const { return port_; }
  // Everything received once the peer has closed.
  std::string Received() {
    thread_.join();
    return received_;
  }

 private:
  int socket_;
  std::uint16_t port_;
  std::thread thread_;
  std::string received_;
};

using RemoteSink = TempRoot;

std::string WireRecord(std::uint32_t level, std::u16string_view text) {
  std::string bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  };
  put32(level);
  put32(static_cast<std::uint32_t>(text.size() * 2));
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST_F(RemoteSink, SendsLevelLengthAndText) {
  Listener listener;
  {
    RemoteTraceSink sink(u"127.0.0.1", listener.Port());
    ASSERT_TRUE(sink.IsConnected());
    LogManager manager;
    manager.AddSink(&sink, 0, BString());
    Log(*manager.GetScopedLog(u"lumvikmain"), 0x01020304, u"Zoë");
    manager.Write(0, u"a", u"b\n");
  }
  EXPECT_EQ(listener.Received(), WireRecord(0x01020304, u"lumvikmain - Zoë") + WireRecord(0, u"a - b\n"));
}

TEST_F(RemoteSink, TakesTheRegistryAddressWhenNoneIsGiven) {
  Lumvik::Services::RegistryKey key(winreg::HKEY_CURRENT_USER, u"Software\\Microsoft\\CoreCon");
  ASSERT_TRUE(key.SetString(u"IPAddress", u"127.0.0.1;10.0.0.1"));
  Listener listener;
  {
    RemoteTraceSink sink(BString(), listener.Port());
    EXPECT_TRUE(sink.IsConnected());
    sink.Write(0, 2, u"n", u"m");
  }
  EXPECT_EQ(listener.Received(), WireRecord(2, u"n - m"));
}

TEST_F(RemoteSink, StaysSilentWithoutAViewer) {
  std::uint16_t closedPort;
  { closedPort = Listener().Port(); }
  RemoteTraceSink sink(u"127.0.0.1", closedPort);
  EXPECT_FALSE(sink.IsConnected());
  sink.Write(0, 0, u"a", u"b");
}

// Sets an environment variable for its lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// The shell's log in a scratch state folder.
class ShellLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumvik-shell-log-XXXXXX";
    state_ = ::mkdtemp(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(state_); }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  std::filesystem::path state_;
};

TEST_F(ShellLog, ItsHomeIsTheStateFolder) {
  const ScopedVariable state("XDG_STATE_HOME", "/somewhere/state");
  const ScopedVariable home("HOME", "/home/someone");
  EXPECT_EQ(ShellLogPath(), "/somewhere/state/lumvik/lumvik.log");
  ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(ShellLogPath(), "/home/someone/.local/state/lumvik/lumvik.log");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(ShellLogPath(), "/home/someone/.local/state/lumvik/lumvik.log");
}

TEST_F(ShellLog, WritesLevelledUtf8LinesForItsUserAndKeepsOneRotatedFile) {
  const auto path = state_ / "lumvik" / "lumvik.log";
  constexpr std::uint64_t kNoon = 116444736000000000ull + 1766059200ull * 10000000ull + 1230000ull;
  {
    ShellLogFile log(path, 200);
    ASSERT_TRUE(log.IsOpen());
    log.Write(kNoon, 0, u"lumvikmain", u"Got WM_PAINT message!");
    log.Write(kNoon, 3, u"molvo", u"caf\u00e9 failed\n");
  }
  EXPECT_EQ(Read(path),
            "2025-12-18 12:00:00.123 debug lumvikmain - Got WM_PAINT message!\n"
            "2025-12-18 12:00:00.123 error molvo - caf\xc3\xa9 failed\n");
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  ShellLogFile reopened(path, 150);  // appends, and rotates once past the limit
  reopened.Write(kNoon, 2, u"lumvikmain", u"third");
  EXPECT_EQ(Read(path), "");
  EXPECT_NE(Read(path.string() + ".1").find("warning lumvikmain - third\n"), std::string::npos);
  reopened.Write(kNoon, 1, u"lumvikmain", u"fourth");
  EXPECT_EQ(Read(path), "2025-12-18 12:00:00.123 info lumvikmain - fourth\n");
}

TEST_F(ShellLog, ALinkInPlaceOfTheLogIsRefused) {
  const auto path = state_ / "lumvik.log";
  const auto target = state_ / "elsewhere";
  std::ofstream(target) << "kept";
  std::filesystem::create_symlink(target, path);
  ShellLogFile log(path, 1000);
  EXPECT_FALSE(log.IsOpen());
  log.Write(0, 3, u"a", u"b");
  EXPECT_EQ(Read(target), "kept");
}

// Errors of code without a logger keep their debug output line and, while
// the shell's log takes them, reach it at their level under their source.
TEST(ProblemReports, ReachTheLogOnlyWhileItTakesThem) {
  LogManager manager;
  RecordingSink sink;
  manager.AddSink(&sink, 0, BString());
  debugout::DebugOutputCapture output;
  {
    const ProblemReportsToLog reports(manager);
    debugout::ReportProblem(debugout::ProblemLevel::Error, "Registry", "The registry is unavailable: caf\xc3\xa9");
    debugout::ReportProblem(debugout::ProblemLevel::Warning, "MachineStatus", "push-mail synchronisation failed: x");
  }
  debugout::ReportProblem(debugout::ProblemLevel::Error, "Registry", "after");
  ASSERT_EQ(sink.records.size(), 2u);
  EXPECT_EQ(sink.records[0].level, 3);
  EXPECT_EQ(sink.records[0].name, u"Registry");
  EXPECT_EQ(sink.records[0].message, u"The registry is unavailable: caf\u00e9");
  EXPECT_EQ(sink.records[1].level, 2);
  EXPECT_EQ(sink.records[1].name, u"MachineStatus");
  EXPECT_EQ(output.Text(),
            "[Lumvik][Registry] The registry is unavailable: caf\xc3\xa9\n"
            "[Lumvik][MachineStatus] push-mail synchronisation failed: x\n"
            "[Lumvik][Registry] after\n");
}

}  // namespace
