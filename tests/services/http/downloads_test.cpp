// The download sinks, web requests and the scripts' file downloader, against
// loopback servers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/connmgr/test_control.h"
#include "platform/debug/debug_output.h"
#include "platform/posix/file_descriptor.h"
#include "platform/text/utf.h"
#include "platform/windows/queue.h"
#include "platform/windows/timer.h"
#include "platform/wininet/test_control.h"
#include "services/http/download_temporary.h"
#include "services/http/downloaders.h"
#include "services/http/http_file_downloader.h"
#include "services/http/wininet_http_client.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/ui_thread.h"

using namespace Lumvik::Services::HTTP;
using lumvik_test::LoopbackHttpServer;
using lumvik_test::Reply;
using lumvik_test::SeenRequest;

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Temporary download files left in a folder.
std::size_t TemporaryFiles(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    count += entry.path().filename().string().find(".download-") != std::string::npos;
  return count;
}

// The "HttpDownloadCallback: " lines of the debug output.
std::string DownloadLines(const std::string& debug) {
  std::string lines;
  std::istringstream stream(debug);
  for (std::string line; std::getline(stream, line);)
    if (line.starts_with("HttpDownloadCallback: ")) lines += line + "\n";
  return lines;
}

// Runs the test thread as the shell's UI loop does, until `done` holds (up
// to a minute): posted calls first, and this thread's timers only once no
// posted call waits.
bool RunUiLoopUntil(Dispatcher& dispatcher, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    win::MSG message;
    if (dispatcher.DispatchOne()) continue;
    if (win::PeekMessage(&message, 0, 0, 0, win::PM_REMOVE)) {
      win::DispatchMessage(&message);
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return done();
}

TEST(MemoryOutputStreamTest, GrowsByDoublingAndFailsBeyondItsLimit) {
  MemoryOutputStream stream;
  EXPECT_EQ(stream.Capacity(), 32u);
  stream << std::string(33, 'a');
  EXPECT_EQ(stream.Capacity(), 64u);

  stream.seekp(0);  // a retried request starts its body again
  const std::string full(MemoryOutputStream::kCapacityLimit, 'b');
  stream.write(full.data(), static_cast<std::streamsize>(full.size()));
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.Capacity(), MemoryOutputStream::kCapacityLimit);
  EXPECT_EQ(stream.Body().size(), MemoryOutputStream::kCapacityLimit);
  stream.put('c');
  EXPECT_FALSE(stream.good());  // the request writing it fails instead of completing cut
  EXPECT_EQ(stream.Body().size(), MemoryOutputStream::kCapacityLimit);
}

class FileOutputStreamTest : public RegistryFixture {};

TEST_F(FileOutputStreamTest, AWholeBlockReachesTheTargetOnlyAtClose) {
  WriteFile(root_ / "photo.jpg", "old");
  FileOutputStream stream;
  ASSERT_TRUE(stream.Open(u"\\photo.jpg"));
  EXPECT_FALSE(stream.Open(u"\\photo.jpg"));  // already open
  const std::string block(FileOutputStream::kBlockSize, 'x');
  stream.write(block.data(), static_cast<std::streamsize>(block.size()));
  stream.flush();
  EXPECT_EQ(stream.Written(), 0);  // the full block waits for the next byte or Close
  EXPECT_EQ(ReadFile(root_ / "photo.jpg"), "old");
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(ReadFile(root_ / "photo.jpg"), block);
  EXPECT_EQ(TemporaryFiles(root_), 0u);
  EXPECT_FALSE(stream.Close());
  stream.put('y');
  EXPECT_FALSE(stream.good());  // a closed stream refuses bytes
}

TEST_F(FileOutputStreamTest, RestartingDropsBlocksAlreadyWrittenAndDiscardKeepsTheTarget) {
  FileOutputStream stream;
  ASSERT_TRUE(stream.Open(u"\\body.txt"));
  const std::string twoBlocks(2 * FileOutputStream::kBlockSize + 10, 'x');
  stream.write(twoBlocks.data(), static_cast<std::streamsize>(twoBlocks.size()));
  EXPECT_EQ(stream.Written(), static_cast<std::int64_t>(2 * FileOutputStream::kBlockSize));
  stream.seekp(0);
  stream << "again";
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(ReadFile(root_ / "body.txt"), "again");

  ASSERT_TRUE(stream.Open(u"\\body.txt"));
  stream << "never";
  stream.Discard();
  EXPECT_EQ(ReadFile(root_ / "body.txt"), "again");
}

// Temporary files that a killed download left (nothing holds them) go when a
// download opens in their folder; those of downloads still running stay.
TEST_F(FileOutputStreamTest, OpeningSweepsTemporaryFilesThatNoDownloadHolds) {
  const std::filesystem::path leftover = root_ / ".song.mp3.download-Ab12Cd";
  const std::filesystem::path held = root_ / ".feed.xml.download-xY9z8W";
  const std::filesystem::path notOurs = root_ / "notes.download-Ab12Cd";  // no leading dot
  const std::filesystem::path outside = root_.parent_path() / (root_.filename().string() + "-outside");
  const std::filesystem::path link = root_ / ".link.download-Zz99Zz";
  for (const auto& file : {leftover, held, notOurs, outside}) WriteFile(file, "bytes");
  std::filesystem::create_symlink(outside, link);
  const posix::FileDescriptor holder(::open(held.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_EQ(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);

  FileOutputStream first;
  ASSERT_TRUE(first.Open(u"\\photo.jpg"));
  EXPECT_FALSE(std::filesystem::exists(leftover));
  EXPECT_TRUE(std::filesystem::exists(held));
  EXPECT_TRUE(std::filesystem::exists(notOurs));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(outside), "bytes");

  // A second download's sweep keeps the first one's temporary file.
  FileOutputStream second;
  ASSERT_TRUE(second.Open(u"\\photo.jpg"));
  first << "first";
  ASSERT_TRUE(first.Close());
  EXPECT_EQ(ReadFile(root_ / "photo.jpg"), "first");
  second.Discard();
  std::filesystem::remove(outside);
}

TEST(DownloadTemporaryTest, OnlyTheDownloadsOwnNamingCounts) {
  for (const char* name : {".a.download-Ab12Cd", ".photo.jpg.download-000000"})
    EXPECT_TRUE(IsDownloadTemporaryName(name)) << name;
  for (const char* name : {"a.download-Ab12Cd", "..download-Ab12Cd", ".a.download-Ab12C", ".a.download-Ab12C/",
                           ".a.download-Ab12Cde", ".a.downloads-Ab12Cd"})
    EXPECT_FALSE(IsDownloadTemporaryName(name)) << name;
}

TEST_F(FileOutputStreamTest, RefusesPathsOutsideTheDeviceRoot) {
  FileOutputStream stream;
  for (const char16_t* path : {u"", u"..\\escape.txt", u"\\a\\..\\..\\escape.txt", u"\\missing-folder\\x.txt"}) {
    EXPECT_FALSE(stream.Open(path)) << text::Utf16ToUtf8(path);
  }
  EXPECT_FALSE(std::filesystem::exists(root_.parent_path() / "escape.txt"));
}

// A path of 260 units opens; one unit more is refused whole, never cut to a
// shorter name.
TEST_F(FileOutputStreamTest, PathsLongerThan260UnitsAreRefused) {
  const std::u16string folder = u"\\" + std::u16string(200, u'd');
  std::filesystem::create_directories(root_ / std::string(200, 'd'));
  const std::u16string longest = folder + u"\\" + std::u16string(FileOutputStream::kMaxPath - folder.size() - 1, u'n');
  ASSERT_EQ(longest.size(), FileOutputStream::kMaxPath);
  FileOutputStream stream;
  EXPECT_FALSE(stream.Open(longest + u"x"));
  EXPECT_TRUE(std::filesystem::is_empty(root_ / std::string(200, 'd')));
  ASSERT_TRUE(stream.Open(longest));
  stream << "kept";
  ASSERT_TRUE(stream.Close());
  EXPECT_EQ(ReadFile(root_ / std::string(200, 'd') / std::string(longest.size() - folder.size() - 1, 'n')), "kept");
}

// Each block that reaches the file reports the running count; the end-of-file
// marker closes the stream and puts the file in place.
TEST_F(FileOutputStreamTest, ProgressPerBlockAndTheEndOfFileMarkerCloses) {
  FileOutputStream stream;
  std::vector<std::int64_t> progress;
  stream.SetProgressCallback([&](std::int64_t written) { progress.push_back(written); });
  ASSERT_TRUE(stream.Open(u"\\body.bin"));
  const std::string body(2 * FileOutputStream::kBlockSize + 5, 'b');
  stream.write(body.data(), static_cast<std::streamsize>(body.size()));
  EXPECT_EQ(progress, (std::vector<std::int64_t>{FileOutputStream::kBlockSize, 2 * FileOutputStream::kBlockSize}));
  EXPECT_NE(stream.overflow(std::char_traits<char>::eof()), std::char_traits<char>::eof());
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(progress.back(), static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(ReadFile(root_ / "body.bin"), body);
  EXPECT_EQ(TemporaryFiles(root_), 0u);
}

// A client, its network and a UI thread on a fresh device root.
class DownloadTest : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    client_.reset(new WinInetHTTPClient);
  }
  void TearDown() override {
    client_.reset();
    RegistryFixture::TearDown();
  }

  MainDispatcher ui_;
  connmgr::testing::Control network_;
  wininet::testing::Control internet_;
  boost::intrusive_ptr<WinInetHTTPClient> client_;
};

TEST_F(DownloadTest, MemoryDownloaderKeepsTheBodyAndABodyOverTheLimitFails) {
  const std::string small = "<forecast/>";
  LoopbackHttpServer server([&](const SeenRequest& request) {
    return request.target == "/big" ? Reply{200, {}, std::string(MemoryOutputStream::kCapacityLimit + 1, 'z')}
                                    : Reply{200, {}, small};
  });
  internet_.MapHost("weather.test", 80, server.Port());

  for (const bool big : {false, true}) {
    MemoryDownloader downloader(client_, calvane::WebURL(big ? u"http://weather.test/big" : u"http://weather.test/"));
    std::vector<Status> statuses;
    downloader.BeginDownload([&](RequestID, Status status) { statuses.push_back(status); });
    // A body over the limit takes more than one slice: the loop's timers pace them.
    ASSERT_TRUE(RunUiLoopUntil(ui_.Get(), [&] { return !statuses.empty() && IsFinal(statuses.back()); }));
    const std::shared_ptr<MemoryResponse> response = downloader.GetResponse();
    if (big) {
      EXPECT_EQ(statuses.back(), Status_Error);
      EXPECT_FALSE(response);
    } else {
      EXPECT_EQ(statuses.back(), Status_Completed);
      ASSERT_TRUE(response);
      EXPECT_EQ(response->GetHeaders().statusCode, 200);
      EXPECT_EQ(response->GetStream()->Body(), small);
    }
  }
}

struct Completion {
  int count = 0;
  std::int32_t status = -1;
  std::string context;
};

TEST_F(DownloadTest, FileDownloaderReplacesTheFileOnlyOn200) {
  struct Case {
    int code;
    FileDownloadStatus status;
    const char* debugLine;
    const char* fileAfter;
  };
  const Case cases[] = {
      {200, FileDownloadStatus_Success, "HttpDownloadCallback: File Downloaded!\n", "fresh picture"},
      {304, FileDownloadStatus_NotModified, "HttpDownloadCallback: File Not Modified!\n", "cached picture"},
      {404, FileDownloadStatus_Failed, "HttpDownloadCallback: Invalid Response\n", "cached picture"},
  };
  int code = 200;
  LoopbackHttpServer server([&](const SeenRequest&) {
    return Reply{code, {}, code == 304 ? "" : code == 200 ? "fresh picture" : "not here"};
  });
  internet_.MapHost("cams.test", 80, server.Port());
  debugout::DebugOutputCapture debug;

  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    code = test.code;
    WriteFile(root_ / "cam.jpg", "cached picture");
    debug.Clear();
    HttpFileDownloader downloader(calvane::WebURL(u"http://cams.test/cam.jpg"), calvane::URL(u"\\cam.jpg"), {},
                                  client_);
    Completion completion;
    downloader.SetCompletionCallback([&](HttpFileDownloader*, FileDownloadStatus status) {
      ++completion.count;
      completion.status = status;
    });
    downloader.StartDownload();
    ASSERT_TRUE(ui_.RunUntil([&] { return completion.count > 0; }));
    EXPECT_EQ(completion.status, test.status);
    EXPECT_EQ(DownloadLines(debug.Text()), test.debugLine);
    EXPECT_EQ(ReadFile(root_ / "cam.jpg"), test.fileAfter);
    EXPECT_EQ(TemporaryFiles(root_), 0u);

    if (test.code == 200) {  // a second start downloads again
      std::filesystem::remove(root_ / "cam.jpg");
      downloader.StartDownload();
      ASSERT_TRUE(ui_.RunUntil([&] { return completion.count > 1; }));
      EXPECT_EQ(completion.status, FileDownloadStatus_Success);
      EXPECT_EQ(ReadFile(root_ / "cam.jpg"), "fresh picture");
    }
  }
}

std::atomic<int> syncs{0};

int CountingSync(int fd) {
  ++syncs;
  return ::fsync(fd);
}

// The size of the temporary file a download writes in `folder`; nullopt when
// there is none (or it has just been renamed into place).
std::optional<std::uintmax_t> TemporaryFileSize(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!IsDownloadTemporaryName(entry.path().filename().string())) continue;
    std::error_code gone;
    const std::uintmax_t size = std::filesystem::file_size(entry.path(), gone);
    return gone ? std::nullopt : std::optional<std::uintmax_t>(size);
  }
  return std::nullopt;
}

// What the test's thread timer does at each tick.
std::function<void()> onTick;

void Tick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) { onTick(); }

// A small gzip reply that inflates large is written a slice per turn of the
// UI thread: work posted meanwhile runs after at most a slice or so, and the
// slices leave the loop free often enough for its timers to fire while the
// body is written. The file is synced once, before it takes the target's name.
TEST_F(DownloadTest, ABodyThatInflatesLargeLeavesTurnsToOtherWorkAndTimersAndIsSyncedOnce) {
  const std::size_t size = 32u << 20;
  const std::string gzip = lumvik_test::Compress(std::string(size, 'z'), 31);
  ASSERT_LT(gzip.size(), 64u << 10);
  LoopbackHttpServer server([&](const SeenRequest&) { return Reply{200, {{"Content-Encoding", "gzip"}}, gzip}; });
  internet_.MapHost("big.test", 80, server.Port());
  syncs = 0;
  FileOutputStream::SetSyncCall(&CountingSync);

  HttpFileDownloader downloader(calvane::WebURL(u"http://big.test/"), calvane::URL(u"\\big.bin"), {}, client_);
  std::optional<FileDownloadStatus> outcome;
  downloader.SetCompletionCallback([&](HttpFileDownloader*, FileDownloadStatus status) { outcome = status; });

  // Other work: calls a worker posts every 2 ms, each noting how far the body
  // had come when it was posted and how much further when it ran.
  std::vector<std::uintmax_t> lags;
  const std::int32_t otherWork = ui_.Get().NewId();
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    while (!ended) {
      const std::uintmax_t before = TemporaryFileSize(root_).value_or(0);
      ui_.Get().Post(otherWork, [&, before] {
        const std::optional<std::uintmax_t> now = TemporaryFileSize(root_);
        if (before > 0 && now && *now >= before) lags.push_back(*now - before);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // A timer, noting the sizes it finds while the body is written.
  std::vector<std::uintmax_t> ticks;
  onTick = [&] {
    const std::optional<std::uintmax_t> written = TemporaryFileSize(root_);
    if (written && *written > 0 && (ticks.empty() || ticks.back() != *written)) ticks.push_back(*written);
  };
  const win::UINT_PTR timer = win::SetTimer(0, 0, win::USER_TIMER_MINIMUM, &Tick);
  downloader.StartDownload();
  const bool done = RunUiLoopUntil(ui_.Get(), [&] { return outcome.has_value(); });
  ended = true;
  worker.join();
  ui_.Get().Cancel(otherWork);
  win::KillTimer(0, timer);
  onTick = nullptr;
  FileOutputStream::SetSyncCall(nullptr);

  ASSERT_TRUE(done);
  ASSERT_EQ(outcome, FileDownloadStatus_Success);
  EXPECT_EQ(std::filesystem::file_size(root_ / "big.bin"), size);
  EXPECT_EQ(syncs, 1);
  EXPECT_GE(lags.size(), 8u);
  EXPECT_LE(lags.empty() ? 0 : *std::max_element(lags.begin(), lags.end()), 1u << 20);
  EXPECT_GE(ticks.size(), 4u);
}

// A large download stopped, or its downloader deleted, between slices leaves
// nothing behind: no callback, no target, no temporary file, and no slice
// (posted or waiting for the loop's timer) runs after it.
TEST_F(DownloadTest, ADownloadEndedBetweenSlicesLeavesNothingBehind) {
  const std::string gzip = lumvik_test::Compress(std::string(32u << 20, 'z'), 31);
  LoopbackHttpServer server([&](const SeenRequest&) { return Reply{200, {{"Content-Encoding", "gzip"}}, gzip}; });
  internet_.MapHost("big.test", 80, server.Port());
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "stopped");
    auto downloader = std::make_unique<HttpFileDownloader>(calvane::WebURL(u"http://big.test/"),
                                                           calvane::URL(u"\\big.bin"), LuaObject{}, client_);
    int completions = 0;
    downloader->SetCompletionCallback([&](HttpFileDownloader*, FileDownloadStatus) { ++completions; });
    downloader->StartDownload();
    ASSERT_TRUE(RunUiLoopUntil(ui_.Get(), [&] { return TemporaryFileSize(root_).value_or(0) >= (1u << 20); }));
    if (deleted) {
      downloader.reset();
    } else {
      downloader->StopDownload();
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    RunUiLoopUntil(ui_.Get(), [&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(std::filesystem::exists(root_ / "big.bin"));
    downloader.reset();
    EXPECT_EQ(TemporaryFiles(root_), 0u);
  }
}

TEST_F(DownloadTest, AStoppedDownloadFiresNothingAndKeepsTheFile) {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  LoopbackHttpServer held([&](const SeenRequest&) {
    std::unique_lock<std::mutex> guard(lock);
    opened.wait(guard, [&] { return open; });
    return Reply{200, {}, "late"};
  });
  LoopbackHttpServer quick([](const SeenRequest&) { return Reply{200, {}, "quick"}; });
  internet_.MapHost("slow.test", 80, held.Port());
  internet_.MapHost("fast.test", 80, quick.Port());
  WriteFile(root_ / "slow.txt", "kept");

  HttpFileDownloader stopped(calvane::WebURL(u"http://slow.test/"), calvane::URL(u"\\slow.txt"), {}, client_);
  int stoppedCompletions = 0;
  stopped.SetCompletionCallback([&](HttpFileDownloader*, FileDownloadStatus) { ++stoppedCompletions; });
  stopped.StartDownload();
  ASSERT_TRUE(ui_.RunUntil([&] { return held.Requests().size() == 1; }));
  stopped.StopDownload();
  {
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    opened.notify_all();
  }
  // A later download ending is the sentinel: the stopped one has had its chance.
  HttpFileDownloader sentinel(calvane::WebURL(u"http://fast.test/"), calvane::URL(u"\\fast.txt"), {}, client_);
  bool sentinelDone = false;
  sentinel.SetCompletionCallback([&](HttpFileDownloader*, FileDownloadStatus) { sentinelDone = true; });
  sentinel.StartDownload();
  ASSERT_TRUE(ui_.RunUntil([&] { return sentinelDone; }));
  ui_.RunPending();
  EXPECT_EQ(stoppedCompletions, 0);
  EXPECT_EQ(ReadFile(root_ / "slow.txt"), "kept");
  EXPECT_EQ(ReadFile(root_ / "fast.txt"), "quick");
}

}  // namespace
